// The screen device on the Windows console, made with the console API.
//
// Every console call is a round trip to the console's own process, dearer than anything the
// game does in a turn (under wine, a few tenths of a millisecond each), so the screen device
// makes as few as it can. A turn read from the player takes three: its text's one write, a fill
// and a cursor move. A turn typed ahead takes none (see the clear below). When standard output
// is a pipe or a file the calls fail and have no effect, so nothing but text lands in a
// transcript.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console/input.h"
#include "console/screen.h"

namespace screen {
namespace {

// The runtime gives standard output no buffer when it is a console, so each character the game
// writes would reach the console as a write of its own. With a buffer the console gets the
// game's output one flush at a time, as a file or a pipe does: the game flushes before every
// read that may wait for the player, before every console call (console_out below) and at its
// end. To a file or a pipe the runtime buffers already. Standard output stays what it was at the
// start, so whether it is a console is asked once.
char output_buffer[16 * 1024];
const bool on_console = [] {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  return true;
}();

// A clear blanks every cell of the console's buffer (there is no scroll-back beyond it) and puts
// the cursor in the corner, so what was written since the last flush can never be seen: the
// clear drops it, and the console is spared its write. When besides nothing has reached the
// console since the last clear, the console is still as that clear left it and the clear makes
// no call at all: so it is when the view's clear follows the turn's own, and for every turn of
// lines typed ahead, whose screens nobody could have seen.
//
// Something has reached the console when the runtime's buffer was flushed (by the game, before
// a console call, before a read or because the buffer was full) or a read showed the console's
// echo (input_shown). Every flush leaves the buffer's count of free bytes at 0 or, once a byte
// is written, at the buffer's size less what it holds; the clear leaves it one byte short of
// that, so while the count and what the buffer holds add up to one less than its size, no flush
// has come since. The one byte stays unused until the next flush.
unsigned long long shown_at_clear = 0;

bool stream_is_ours() {
  return stdout->_base == output_buffer && stdout->_bufsiz == int(sizeof output_buffer) &&
         (stdout->_flag & _IOWRT) != 0;
}

bool flushed_since_clear() {
  return stdout->_cnt + (stdout->_ptr - stdout->_base) != stdout->_bufsiz - 1;
}

bool console_as_cleared() {
  return stream_is_ours() && !flushed_since_clear() && input_shown() == shown_at_clear;
}

// Drops what the buffer holds, unwritten, and leaves it one free byte short: the clear's mark.
void drop_output() {
  stdout->_ptr = stdout->_base;
  stdout->_cnt = stream_is_ours() ? stdout->_bufsiz - 1 : 0;
}

void mark_clear() {
  drop_output();
  shown_at_clear = input_shown();
}

// Text goes through the runtime's buffer of stdout, while a console call acts on the screen at
// once: what was written before the call must be on the screen before it, or a clear would come
// before the text that was meant to be cleared, and text would land where the cursor has left.
HANDLE flushed_console() {
  std::fflush(stdout);
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The game's own console calls, each of which may leave the screen other than a clear left it;
// the flush tells the next clear so.
HANDLE console_out() { return flushed_console(); }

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
  // output dropped first, nothing is left to flush before them.
  bool clear() override {
    if (!on_console) return true;
    if (!console_as_cleared()) {
      drop_output();
      constexpr DWORD every_cell = DWORD(SHRT_MAX) * SHRT_MAX;
      DWORD written = 0;
      FillConsoleOutputCharacterW(console_out(), L' ', every_cell, COORD{0, 0}, &written);
      SetConsoleCursorPosition(console_out(), COORD{0, 0});
    }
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
