// The screen device on the Windows console: each call asks for the handle of standard output
// afresh and makes one console call on it, whose result is ignored; a clear makes two. When
// standard output is a pipe or a file the calls fail and have no effect (a clear makes none), so
// nothing but text lands in a transcript. Whatever the game changed of the console's colours or
// cursor is put back when the process ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/input.h"
#include "console/screen.h"

namespace screen {
namespace {

// Every console call is a round trip to the console's own process, dearer than anything the
// game does in a turn (under wine, a few tenths of a millisecond each), so the screen device
// makes as few as it can: a turn takes three, its text's one write, a fill and a cursor move.

// The runtime gives standard output no buffer when it is a console, so each character the game
// writes would reach the console as a write of its own. With a buffer the console gets the
// game's output one flush at a time, as a file or a pipe does: the game flushes before every
// read, before every console call (console_out below) and at its end. To a file or a pipe the
// runtime buffers already. Standard output stays what it was at the start, so whether it is a
// console is asked once.
char output_buffer[16 * 1024];
const bool on_console = [] {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  return true;
}();

// A clear that comes right after another, with nothing between them, leaves the screen as it
// is: the turn's clear and the view's come so, and the clears around a story's passage. Such a
// clear makes no call. Nothing has come between when
//   - the console has had no call since (each forgets the clear: console_out below),
//   - no character has been read (a read shows the console's echo of what was typed),
//   - and nothing has been written. All that the game writes passes through output_buffer,
//     from its first byte on, as the clear left it empty: the runtime writes past the buffer
//     only a single write as large as the buffer, and the game's largest, the title picture, is
//     under half of it. A flush empties the buffer but leaves the bytes in it, so the clear
//     marks its first bytes with bytes that no text of the game holds: while they are there and
//     the buffer is empty, nothing was written.
bool clear_stands = false;
unsigned long long reads_at_clear = 0;
const char untouched[8] = {'\xff', '\0', '\xfe', '\0', '\xff', '\0', '\xfe', '\0'};

bool output_empty() {
  return stdout->_base == output_buffer && stdout->_ptr == stdout->_base;
}

void mark_clear() {
  if (!output_empty()) return;
  std::memcpy(output_buffer, untouched, sizeof untouched);
  clear_stands = true;
  reads_at_clear = input_reads();
}

bool nothing_since_clear() {
  return clear_stands && input_reads() == reads_at_clear && output_empty() &&
         std::memcmp(output_buffer, untouched, sizeof untouched) == 0;
}

// Text goes through the runtime's buffer of stdout, while a console call acts on the screen at
// once: what was written before the call must be on the screen before it, or a clear would come
// before the text that was meant to be cleared, and text would land where the cursor has left.
HANDLE flushed_console() {
  std::fflush(stdout);
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The game's own console calls, each of which may leave the screen other than a clear left it.
HANDLE console_out() {
  clear_stands = false;
  return flushed_console();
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
  // code page; the narrow one first asks the console for its code page, another round trip.
  bool clear() override {
    if (!on_console || nothing_since_clear()) return true;
    constexpr DWORD every_cell = DWORD(SHRT_MAX) * SHRT_MAX;
    DWORD written = 0;
    FillConsoleOutputCharacterW(console_out(), L' ', every_cell, COORD{0, 0}, &written);
    SetConsoleCursorPosition(console_out(), COORD{0, 0});
    mark_clear();
    return true;
  }
};

}  // namespace

void put_back() { restore_console(); }

device& platform() {
  static console* const instance = new console;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen
