// The screen device: the console behind standard output, for console/ and its tests only.
//
// The console services see it as a buffer of character cells with a cursor, a text attribute
// and a visible window. Each platform gives one backend (a terminal on POSIX and on the web
// page, the console API on Windows); tests put a recording fake in its place.
#pragma once
#include <cstdint>
#include <cstdio>

namespace screen {

struct cell {
  std::int16_t x = 0, y = 0;
};

struct rect {
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct buffer_info {
  cell size;                   // columns and rows of the whole buffer
  std::uint16_t attributes = 0;  // foreground in bits 0..3, background in bits 4..7
  rect window;                 // the visible part of the buffer, counted from 0
  cell max_window;
};

// Every call acts at once; none reports whether it worked, as on the console, except info(),
// which leaves `out` alone and says false when standard output is no console at all.
class device {
 public:
  virtual ~device() = default;
  virtual bool info(buffer_info& out) = 0;
  // Where the cursor is, counted from 0. Kept apart from info(): a terminal has to be asked and
  // answers through the input, so only the operations that report the cursor ask for it.
  virtual bool cursor(cell& at) = 0;
  virtual void fill_blank(std::uint32_t count, cell first) = 0;  // characters only, colours stay
  virtual void move_cursor(cell to) = 0;
  virtual void set_attribute(std::uint16_t attributes) = 0;
  virtual void set_cursor(std::uint32_t height_percent, bool visible) = 0;
  virtual void set_window(rect window) = 0;  // absolute buffer coordinates
  // Blanks the whole buffer and puts the cursor in its top-left cell in a way of the device's
  // own, and says true; false leaves it to clrscr's steps (the size, the fill, the cursor).
  virtual bool clear() { return false; }
  // Writes out what standard output holds, as the console does before every read that may wait
  // for the player; 0 when all of it went out, as fflush says. A terminal also keeps what it
  // wrote out since its last clear, so as to show it again (show_again).
  virtual int write_out() { return std::fflush(stdout); }
};

// The console behind standard output, asked for afresh by every console operation.
device& current();

// Puts a fake in place of the platform's console; nullptr gives the platform's back.
void replace(device* fake);

// Puts back what the game changed of the platform's console (its colours, its cursor). Each
// backend does it at exit as well; an interrupt, which ends the process without exit(), asks.
// It may be called on any thread while the game's thread waits in a write that the console does
// not take (a terminal stopped with Ctrl-S): it never waits itself, and what the console cannot
// take at once is left.
void put_back();

// Shows the screen again as the game left it since its last clear, the prompt it waits at too:
// for a game that was stopped and then continued (Ctrl-Z and fg), whose terminal the shell used
// meanwhile. Only the POSIX terminal (screen_posix.cpp) keeps what it showed; the interrupts'
// thread calls this, which never waits, also while the game's thread writes: the screen is
// then being shown anew anyway, and is left to it.
void show_again();

// The platform's own console: each backend (screen_posix.cpp, screen_web.cpp,
// screen_windows.cpp) defines it.
device& platform();

}  // namespace screen
