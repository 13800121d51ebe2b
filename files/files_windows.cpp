// The game's files on Windows, through the file API: text files with CR LF line ends.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

#include "files/files.h"

namespace files {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Kept only when it is a file on a disk, and, where links are not to be followed, not a link
// itself (FILE_FLAG_OPEN_REPARSE_POINT opens a link, not what it names).
HANDLE open_regular(const char* path, DWORD access, DWORD disposition, DWORD flags) {
  HANDLE h = CreateFileA(path, access, share_all, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

HANDLE open_log(const char* path, DWORD access) {
  return open_regular(path, access | FILE_READ_ATTRIBUTES, OPEN_ALWAYS,
                      FILE_FLAG_OPEN_REPARSE_POINT);
}

// A line as a Windows text file stores it.
std::string text_line(std::string_view line) {
  std::string text;
  for (const char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

bool write_all(HANDLE h, const std::string& bytes) {
  DWORD written = 0;
  return WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// The lock lies far beyond anything the log holds, so that it keeps other games away from the
// log without keeping this game's own lines out of it.
OVERLAPPED lock_place() {
  OVERLAPPED at{};
  at.Offset = 0;
  at.OffsetHigh = 0x40000000;
  return at;
}

}  // namespace

bool read_regular(const char* path, std::size_t limit, std::string& text) {
  text.clear();
  HANDLE h = open_regular(path, GENERIC_READ, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  // Read through the C runtime in text mode, as a text file is read on Windows.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_TEXT);
  if (fd == -1) {
    CloseHandle(h);
    return false;
  }
  text.resize(limit);
  std::size_t got = 0;
  bool failed = false;
  while (got < limit) {
    const int n = _read(fd, text.data() + got, unsigned(limit - got));
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += std::size_t(n);
  }
  _close(fd);
  text.resize(got);  // what came before a failed read is shown, as far as it came
  return !failed;
}

void log::start(std::string_view line) {
  finish();
  another_game_ = false;
  HANDLE h = open_log(path_, GENERIC_WRITE);
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at = lock_place();
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const bool locked = GetLastError() == ERROR_LOCK_VIOLATION;
    if (locked) {
      CloseHandle(h);
      another_game_ = true;
      return;
    }
  }
  // Written over from the start and then cut after the line, as on the other systems.
  if (write_all(h, text_line(line))) SetEndOfFile(h);
  lock_ = reinterpret_cast<std::intptr_t>(h);
}

void log::add(std::string_view line) {
  if (another_game_) return;
  HANDLE h = open_log(path_, FILE_APPEND_DATA | SYNCHRONIZE);
  if (h == INVALID_HANDLE_VALUE) return;
  write_all(h, text_line(line));
  CloseHandle(h);
}

void log::finish() {
  if (lock_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(lock_));
  lock_ = -1;
}

}  // namespace files
