// The console behind standard output on Windows: the text written to it and the screen device,
// made with the console API.
//
// Every console call is a round trip to the console's own process, dearer than anything the
// game does in a turn (under wine, a few tenths of a millisecond each), so this file makes as
// few as it can. A turn read from the player takes three: its text's one write, a fill and a
// cursor move. A turn typed ahead takes none (see the clear below). When standard output is a
// pipe or a file the text is the C runtime's, as it is everywhere else, and the console calls
// fail and have no effect, so nothing but text lands in a transcript.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/input.h"
#include "console/input_source.h"
#include "console/screen.h"

namespace screen {
namespace {

// Standard output stays what it was at the start, so whether it is a console is asked once.
bool on_console() {
  static const bool console = [] {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  }();
  return console;
}

// The text on its way to the console. The C runtime would write each character to a console on
// its own; here the console gets the game's text one flush at a time, as a file or a pipe gets it
// from the runtime: the game flushes before every read that may wait for the player, before
// every console call (console_out below) and at its end. A full buffer is written out too.
//
// The interrupt's thread writes out what waits before the process ends, so the text is kept
// under a lock; nothing that holds it calls anything that takes it again.
struct waiting_text {
  char bytes[16 * 1024];
  std::size_t size = 0;
  bool failed = false;  // a write to the console failed; kept, as the runtime keeps its error
};

waiting_text waiting;
SRWLOCK waiting_lock = SRWLOCK_INIT;

class holding_text {
 public:
  holding_text() { AcquireSRWLockExclusive(&waiting_lock); }
  ~holding_text() { ReleaseSRWLockExclusive(&waiting_lock); }
  holding_text(const holding_text&) = delete;
  holding_text& operator=(const holding_text&) = delete;
};

// A clear blanks every cell of the console's buffer (there is no scroll-back beyond it) and puts
// the cursor in the corner, so what was written since the last flush can never be seen: the
// clear drops it, and the console is spared its write. When besides nothing has reached the
// console since the last clear, the console is still as that clear left it and the clear makes
// no call at all: so it is when the view's clear follows the turn's own, and for every turn of
// lines typed ahead, whose screens nobody could have seen.
//
// Something has reached the console when text was written out to it, when the game made a
// console call of its own, or when a read showed the console's echo. The first two take the
// flag down; the reads are counted by the input reader (input_shown).
bool console_as_cleared = false;  // the whole buffer blank and the cursor in the corner
unsigned long long shown_at_clear = 0;

// Writes out what waits in one console write, with the lock held; false when the write failed.
// The console takes the bytes in its own code page, as it takes those that WriteFile gives it.
bool write_out() {
  bool written = true;
  std::size_t done = 0;
  while (done < waiting.size) {
    DWORD part = 0;
    if (!WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), waiting.bytes + done,
                       DWORD(waiting.size - done), &part, nullptr) ||
        part == 0) {
      // What could not be written is let go, as the runtime lets its buffer go.
      waiting.failed = true;
      written = false;
      errno = EIO;
      break;
    }
    done += part;
  }
  if (waiting.size > 0) console_as_cleared = false;
  waiting.size = 0;
  return written;
}

// Adds text, writing out a buffer that fills; false when a write failed on the way.
bool add_text(const char* text, std::size_t size) {
  bool written = true;
  while (size > 0) {
    if (waiting.size == sizeof waiting.bytes) written = write_out() && written;
    const std::size_t part = std::min(size, sizeof waiting.bytes - waiting.size);
    std::memcpy(waiting.bytes + waiting.size, text, part);
    waiting.size += part;
    text += part;
    size -= part;
  }
  return written;
}

// Elsewhere the runtime writes its own buffer out, at its flushes and at exit.
bool flush_text() {
  if (!on_console()) return true;
  const holding_text held;
  return write_out();
}

// Whether the C runtime's write goes to our text: standard output, on the console.
bool ours(std::FILE* stream) { return stream == stdout && on_console(); }

// The last text reaches the console however the process ends through exit() (Quit, the end of
// input, an error): registered before main, so run after the handlers of the game's run.
const bool flushed_at_exit = std::atexit([] { flush_text(); }) == 0;

// Text goes through the buffer, while a console call acts on the screen at once: what was written
// before the call must be on the screen before it, or a clear would come before the text that was
// meant to be cleared, and text would land where the cursor has left.
HANDLE flushed_console() {
  if (on_console()) {
    const holding_text held;
    write_out();
  }
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The game's own console calls, each of which may leave the screen other than a clear left it.
HANDLE console_out() {
  if (on_console()) {
    const holding_text held;
    write_out();
    console_as_cleared = false;
  }
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// What the console looked like before the game first changed it, put back when the process
// ends.
struct original_state {
  bool attributes_changed = false;
  WORD attributes = 0;
  bool cursor_changed = false;
  CONSOLE_CURSOR_INFO cursor{};
};

original_state& original() {
  static original_state* const state = new original_state;  // read by the exit handler
  return *state;
}

// Also called on the thread of an interrupt, so it leaves the game thread's record alone.
void restore_console() {
  const original_state& was = original();
  if (was.attributes_changed) SetConsoleTextAttribute(flushed_console(), was.attributes);
  if (was.cursor_changed) {
    CONSOLE_CURSOR_INFO cursor = was.cursor;
    SetConsoleCursorInfo(flushed_console(), &cursor);
  }
}

void register_restore() {
  static const bool registered = std::atexit(restore_console) == 0;
  (void)registered;
}

// Keeps the console's own attributes the first time the game is about to change them; on no
// console there is nothing to put back.
void remember_attributes() {
  original_state& was = original();
  if (was.attributes_changed) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_out(), &info)) return;
  was.attributes = info.wAttributes;
  was.attributes_changed = true;
  register_restore();
}

void remember_cursor() {
  original_state& was = original();
  if (was.cursor_changed) return;
  CONSOLE_CURSOR_INFO cursor;
  if (!GetConsoleCursorInfo(console_out(), &cursor)) return;
  was.cursor = cursor;
  was.cursor_changed = true;
  register_restore();
}

COORD to_coord(cell c) { return COORD{c.x, c.y}; }

cell to_cell(COORD c) { return cell{c.X, c.Y}; }

class console final : public device {
 public:
  bool info(buffer_info& out) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out(), &info)) return false;
    out.size = to_cell(info.dwSize);
    out.attributes = info.wAttributes;
    out.window = {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                  info.srWindow.Bottom};
    out.max_window = to_cell(info.dwMaximumWindowSize);
    return true;
  }

  bool cursor(cell& at) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console_out(), &info)) return false;
    at = to_cell(info.dwCursorPosition);
    return true;
  }

  void fill_blank(std::uint32_t count, cell first) override {
    DWORD written = 0;
    FillConsoleOutputCharacterA(console_out(), ' ', count, to_coord(first), &written);
  }

  void move_cursor(cell to) override { SetConsoleCursorPosition(console_out(), to_coord(to)); }

  void set_attribute(std::uint16_t attributes) override {
    remember_attributes();
    SetConsoleTextAttribute(console_out(), attributes);
  }

  void set_cursor(std::uint32_t height_percent, bool visible) override {
    remember_cursor();
    CONSOLE_CURSOR_INFO cursor;
    cursor.dwSize = height_percent;
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(console_out(), &cursor);
  }

  void set_window(rect window) override {
    const SMALL_RECT r{window.left, window.top, window.right, window.bottom};
    SetConsoleWindowInfo(console_out(), TRUE, &r);
  }

  // Two calls, where the steps of clrscr would make three and more. The fill stops at the
  // buffer's end, so a count as large as the largest buffer a console can have blanks the whole
  // of any buffer without asking for its size. The wide form fills with the same blank in every
  // code page; the narrow one first asks the console for its code page, another round trip. The
  // text that waits is dropped first, so nothing is left to write out before them.
  bool clear() override {
    if (!on_console()) return true;
    const holding_text held;
    waiting.size = 0;
    if (!console_as_cleared || input_shown() != shown_at_clear) {
      const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
      constexpr DWORD every_cell = DWORD(SHRT_MAX) * SHRT_MAX;
      DWORD written = 0;
      FillConsoleOutputCharacterW(out, L' ', every_cell, COORD{0, 0}, &written);
      SetConsoleCursorPosition(out, COORD{0, 0});
    }
    console_as_cleared = true;
    shown_at_clear = input_shown();
    return true;
  }
};

}  // namespace

// An interrupt ends the process without exit(): the last text goes out here.
void put_back() {
  (void)flushed_at_exit;
  flush_text();
  restore_console();
}

device& platform() {
  static console* const instance = new console;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen

namespace input_source {

// On the console the text that waits is ours to tell; elsewhere the runtime's, which does not say.
bool output_waiting() {
  if (!screen::on_console()) return true;
  const screen::holding_text held;
  return screen::waiting.size > 0 || screen::waiting.failed;
}

bool output_failed() {
  if (!screen::on_console()) return std::ferror(stdout) != 0;
  const screen::holding_text held;
  return screen::waiting.failed;
}

}  // namespace input_source

// The C runtime's writes to standard output, made by whatever writes it (the console services,
// std::cout through the runtime, the game's own writes to the C stream), come here in place of
// the runtime's: the link wraps them (console/CMakeLists.txt), so that every one of them lands in
// the same text, in the order written. Those to any other stream, and all of them when standard
// output is no console, go on to the runtime. These are all the ways to standard output that the
// C++ here has (printf and the rest of its family format through fputc in mingw-w64); a way not
// wrapped would write straight to the console, ahead of the text that waits (tests/windows/
// probe/output_probe.cpp writes by each of these ways, and its check wants them in order).
extern "C" {

std::size_t __real_fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream);
int __real_fputs(const char* text, std::FILE* stream);
int __real_fputc(int c, std::FILE* stream);
int __real_putc(int c, std::FILE* stream);
int __real_putchar(int c);
int __real_puts(const char* text);
int __real_fflush(std::FILE* stream);

std::size_t __wrap_fwrite(const void* data, std::size_t size, std::size_t count,
                          std::FILE* stream) {
  if (!screen::ours(stream)) return __real_fwrite(data, size, count, stream);
  if (size == 0 || count == 0) return 0;
  const screen::holding_text held;
  return screen::add_text(static_cast<const char*>(data), size * count) ? count : 0;
}

int __wrap_fputs(const char* text, std::FILE* stream) {
  if (!screen::ours(stream)) return __real_fputs(text, stream);
  const screen::holding_text held;
  return screen::add_text(text, std::strlen(text)) ? 0 : EOF;
}

int __wrap_fputc(int c, std::FILE* stream) {
  if (!screen::ours(stream)) return __real_fputc(c, stream);
  const char character = char(c);
  const screen::holding_text held;
  return screen::add_text(&character, 1) ? static_cast<unsigned char>(character) : EOF;
}

int __wrap_putc(int c, std::FILE* stream) {
  if (!screen::ours(stream)) return __real_putc(c, stream);
  return __wrap_fputc(c, stream);
}

int __wrap_putchar(int c) {
  if (!screen::on_console()) return __real_putchar(c);
  return __wrap_fputc(c, stdout);
}

int __wrap_puts(const char* text) {
  if (!screen::on_console()) return __real_puts(text);
  const screen::holding_text held;
  return screen::add_text(text, std::strlen(text)) && screen::add_text("\n", 1) ? 0 : EOF;
}

// Every stream at once (a null stream) takes in ours too.
int __wrap_fflush(std::FILE* stream) {
  if (stream == nullptr) {
    const bool ours_written = screen::flush_text();
    return __real_fflush(nullptr) == 0 && ours_written ? 0 : EOF;
  }
  if (!screen::ours(stream)) return __real_fflush(stream);
  return screen::flush_text() ? 0 : EOF;
}

}  // extern "C"
