// The terminal as a console buffer, and its control sequences; only console/ includes this.
//
// The two screen devices that drive a text terminal share them: the POSIX terminal's and the
// web page's. Each sequence is given as the text to write; nothing here writes anything.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace screen::sequences {

// Whether a terminal of the type that TERM names takes these sequences: not when TERM is unset,
// empty or "dumb", the type of the terminals that only show text (Emacs' shell buffers, some
// editors' consoles, the plain consoles of screen readers), where they would stand as garbage.
bool takes_sequences(const char* term);

// A terminal of `size` as a console buffer: all of it is the visible window, nothing has
// scrolled out, and the colours are the ones last set.
buffer_info terminal_buffer(cell size, std::uint16_t attributes);

// Whether `at` is a cell of a terminal of `size`; a cursor sent outside stays where it is.
bool within(cell at, cell size);

// Blanks `count` cells from `first` on a terminal of `size`: the whole of it, and everything
// scrolled out of it, when the count covers the screen from its top-left corner; otherwise the
// cells themselves, with the cursor left where it was.
std::string blank(cell first, std::uint32_t count, cell size);

// Whether blank() clears the whole terminal, and everything scrolled out of it, for these.
bool clears(cell first, std::uint32_t count, cell size);

std::string move_to(cell at);                      // counted from 0
std::string colours(std::uint16_t attributes);     // console attributes: fg bits 0..3, bg 4..7
std::string cursor(std::uint32_t height_percent, bool visible);
std::string window_size(int columns, int rows);

// What the game changed of a terminal's colours and cursor, to be put back at the end. Set by
// the game's thread; read by whichever thread ends the process.
class changes {
 public:
  void colours() { colours_ = true; }
  void cursor() { cursor_ = true; }
  std::string put_back() const;  // the terminal's own colours and cursor, where changed

 private:
  std::atomic<bool> colours_{false};
  std::atomic<bool> cursor_{false};
};

}  // namespace screen::sequences
