// The game's files on a POSIX system, and on the web page, whose file system is a POSIX one too.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"

namespace files {
namespace {

// Opened without blocking, since a pipe that nobody writes or reads holds a plain open for ever,
// and kept only when it is a regular file; then it is read and written as any file is.
int open_regular(const char* path, int flags, mode_t mode = 0) {
  const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st {};
  const int status_flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status_flags == -1 ||
      fcntl(fd, F_SETFL, status_flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes all of `bytes`, at the offset `at`, or where the file says when `at` is -1.
bool write_all(int fd, std::string_view bytes, off_t at = -1) {
  while (!bytes.empty()) {
    const ssize_t n = at < 0 ? write(fd, bytes.data(), bytes.size())
                             : pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
    if (at >= 0) at += n;
  }
  return true;
}

// A log that is made gets these modes, less what the umask takes away, as any file a program
// makes.
constexpr mode_t log_modes = 0666;

}  // namespace

// The data lie in the working folder: the launcher of the installed game starts it in one that
// holds data/, and the web page has its own file system with data/ at the top.
std::string data_path(std::string_view path) { return std::string(path); }

bool read_regular(const char* path, std::size_t limit, std::string& text) {
  text.clear();
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return false;
  text.resize(limit);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const ssize_t n = read(fd, text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += std::size_t(n);
  }
  close(fd);
  text.resize(got);  // what came before a failed read is shown, as far as it came
  return !failed;
}

void log::start(std::string_view line) {
  finish();
  another_game_ = false;
  const int fd = open_regular(path_, O_WRONLY | O_CREAT | O_NOFOLLOW, log_modes);
  if (fd < 0) return;
  // Locked, or another game is writing its log here right now: its log stays whole.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(fd);
    another_game_ = true;
    return;
  }
  // An older log is written over from its start and then cut after the line, rather than
  // emptied first: ext4 writes a file that was emptied and written again straight through to
  // the disk when it is closed, which held the title back by a millisecond or two.
  if (write_all(fd, line, 0)) {
    const int cut = ftruncate(fd, off_t(line.size()));
    static_cast<void>(cut);  // a log that cannot be cut is let be, as any log write that fails
  }
  lock_ = fd;  // kept open only for the lock, until the last line
}

void log::add(std::string_view line) {
  if (another_game_) return;
  const int fd = open_regular(path_, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, log_modes);
  if (fd < 0) return;
  write_all(fd, line);
  close(fd);
}

void log::finish() {
  if (lock_ < 0) return;
  close(int(lock_));
  lock_ = -1;
}

}  // namespace files
