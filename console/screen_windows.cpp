// The screen device on the Windows console: each call asks for the handle of standard output
// afresh and makes one console call on it, whose result is ignored. When standard output is a
// pipe or a file the calls fail and have no effect, so nothing but text lands in a transcript.
// Whatever the game changed of the console's colours or cursor is put back when the process ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "console/screen.h"

namespace screen {
namespace {

// The runtime gives standard output no buffer when it is a console, so each character the game
// writes would reach the console as a write of its own, and a console write costs far more
// than a character (under wine a turn took over 20 ms). With a buffer the console gets the
// game's output one flush at a time, as a file or a pipe does: the game flushes before every
// read, before every console call (console_out below) and at its end. To a file or a pipe the
// runtime buffers already.
const bool output_buffered = [] {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  return std::setvbuf(stdout, nullptr, _IOFBF, 16 * 1024) == 0;
}();

// Text goes through the runtime's buffer of stdout, while a console call acts on the screen at
// once: what was written before the call must be on the screen before it, or a clear would come
// before the text that was meant to be cleared, and text would land where the cursor has left.
HANDLE console_out() {
  std::fflush(stdout);
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// What the console looked like before the game first changed it.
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

void restore_console() {
  const original_state& was = original();
  if (was.attributes_changed) SetConsoleTextAttribute(console_out(), was.attributes);
  if (was.cursor_changed) {
    CONSOLE_CURSOR_INFO cursor = was.cursor;
    SetConsoleCursorInfo(console_out(), &cursor);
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
};

}  // namespace

void put_back() { restore_console(); }

device& platform() {
  static console* const instance = new console;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen
