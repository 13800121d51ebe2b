// The game's files on Windows, through the file API: text files with CR LF line ends.
//
// Paths are UTF-8, the narrow strings of the whole process (its manifest says so), and reach the
// file API in its wide form, Windows' own UTF-16: so any name works, a folder with accents or of
// another script too, also on a Windows older than the one that reads the manifest's code page.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

#include "files/files.h"

namespace files {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring text(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), n);
  return text;
}

std::string utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string text(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), n, nullptr,
                      nullptr);
  return text;
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder that exile.exe lies in, with the separator after it, or "" when it cannot be told.
// Its path may be as long as Windows' longest (32767 characters): the buffer grows until the
// whole path fits.
std::wstring exe_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() > 32768) return {};
    path.resize(path.size() * 2);  // cut short: n is the buffer's size
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return {};
  path.resize(separator + 1);
  return path;
}

// Kept only when it is a file on a disk, and, where links are not to be followed, not a link
// itself (FILE_FLAG_OPEN_REPARSE_POINT opens a link, not what it names).
HANDLE open_regular(const char* path, DWORD access, DWORD disposition, DWORD flags) {
  HANDLE h = CreateFileW(wide(path).c_str(), access, share_all, nullptr, disposition,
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

// Decided at the first data file, once: the folders do not move while the game plays. When
// neither folder has data/, the path stays as given, and what the game says of a missing file
// (EXILE_AUDIO_DEBUG) speaks of the working folder, where the data are looked for first.
std::string data_path(std::string_view path) {
  static const std::string folder = [] {
    if (is_folder(L"data")) return std::string();
    const std::wstring exe = exe_folder();
    if (exe.empty() || !is_folder(exe + L"data")) return std::string();
    return utf8(exe);
  }();
  if (folder.empty()) return std::string(path);
  std::string full = folder + std::string(path);
  // Windows' own separator: a path that begins \\?\ (as a very long one may) takes no other.
  std::replace(full.begin() + std::ptrdiff_t(folder.size()), full.end(), '/', '\\');
  return full;
}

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
