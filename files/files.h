// The game's own files on the platform's terms: the title picture and the start-up log.
//
// Each platform gives one backend: files_posix.cpp (the web page's too) and files_windows.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// Where one of the game's data files is, given as the game names it, relative to the working
// folder ("data/music/title.xm"). On Windows a game started from another folder (a shortcut
// with another "Start in", a console elsewhere) finds no data/ there; then, when the folder of
// exile.exe has data/, the path leads there instead, as UTF-8. Wherever the working folder has
// data/, and on the other systems always, it is the path as given. The log is no data file: it
// stays in the working folder.
std::string data_path(std::string_view path);

// The first `limit` bytes of the regular file at `path`, read as text (on Windows with its CR LF
// line ends read as line ends, as a text file is read there). False, with `text` empty, when
// there is no such file: anything else in its place (a pipe, a device, a folder) counts as none,
// and looking at it never blocks. A read that fails part way leaves what came before it.
bool read_regular(const char* path, std::size_t limit, std::string& text);

// A text log written one line at a time: each line is in the file as soon as it is written, even
// when the process ends right after it, and every line after the first opens the log afresh. A
// log is only ever a regular file: a link in its place is not followed, and a pipe or anything
// else that is no file means no log, as does a folder where it cannot be made; such a line is
// skipped in silence and the next one tries again. A log that is made gets the modes the umask
// allows.
//
// Two games started together in one folder must not mix their logs: from the first line to the
// last the log is locked, and a game that finds another game's lock on it writes none of its
// lines.
class log {
 public:
  explicit log(const char* path) : path_(path) {}
  ~log() { finish(); }
  log(const log&) = delete;
  log& operator=(const log&) = delete;

  // The first line, written over the start of an older log, which is then cut after it.
  void start(std::string_view line);
  // Every later line, at the end of the log.
  void add(std::string_view line);
  // The last line is written: another game may write the log now.
  void finish();

 private:
  const char* path_;
  std::intptr_t lock_ = -1;    // the platform's handle on the log that holds the lock, or -1
  bool another_game_ = false;  // the log is another game's: nothing is written
};

}  // namespace files
