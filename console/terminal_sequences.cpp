// A text terminal's control sequences: ECMA-48, with xterm's cursor shapes and window size.
#include "console/terminal_sequences.h"

#include <string_view>

namespace screen::sequences {
namespace {

const char escape[] = "\x1b[";

// Console colour codes have blue in bit 0 and red in bit 2; terminal colours the other way.
int terminal_colour(int code) { return ((code & 1) << 2) | (code & 2) | ((code & 4) >> 2); }

}  // namespace

bool takes_sequences(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

buffer_info terminal_buffer(cell size, std::uint16_t attributes) {
  buffer_info info;
  info.size = size;
  info.max_window = size;
  // The edges are inclusive, so a terminal of 80 by 25 has a window from 0, 0 to 79, 24.
  info.window = {0, 0, std::int16_t(size.x - 1), std::int16_t(size.y - 1)};
  info.attributes = attributes;
  return info;
}

bool within(cell at, cell size) {
  return at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;
}

bool clears(cell first, std::uint32_t count, cell size) {
  // Widened before multiplying; at 80 by 25, a count of 2000 or more from the corner clears
  // everything.
  return count > 0 && first.x == 0 && first.y == 0 &&
         count >= std::uint32_t(size.x) * std::uint32_t(size.y);
}

std::string blank(cell first, std::uint32_t count, cell size) {
  if (count == 0) return "";
  if (clears(first, count, size)) return std::string(escape) + "2J" + escape + "3J";
  // The literal is split because "\x1b7" would be read as one longer hex escape. ESC 7 saves the
  // cursor and ESC 8 restores it.
  return "\x1b" "7" + move_to(first) + std::string(count, ' ') + "\x1b" "8";
}

std::string move_to(cell at) {
  // The row goes first and both count from 1: x 4, y 2 gives "3;5H".
  return escape + std::to_string(at.y + 1) + ";" + std::to_string(at.x + 1) + "H";
}

std::string colours(std::uint16_t attributes) {
  const int fg = attributes & 0xF, bg = (attributes >> 4) & 0xF;
  // Bit 3 picks the bright range, and terminal_colour() drops it. Attributes 0x1E give 90 + 3 = 93
  // here and 40 + 4 = 44 below.
  const int fg_code = (fg & 8 ? 90 : 30) + terminal_colour(fg);
  const int bg_code = (bg & 8 ? 100 : 40) + terminal_colour(bg);
  return escape + std::string("0;") + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m";
}

std::string cursor(std::uint32_t height_percent, bool visible) {
  // A steady block from 50 up, a steady underline up to 10, the terminal's default shape between.
  const char* shape = height_percent >= 50 ? "2 q" : height_percent <= 10 ? "4 q" : "0 q";
  return escape + std::string(visible ? "?25h" : "?25l") + escape + shape;
}

std::string window_size(int columns, int rows) {
  return escape + std::string("8;") + std::to_string(rows) + ";" + std::to_string(columns) + "t";
}

// Empty when neither flag is set; the flags stay set, so a second call gives the same text.
std::string changes::put_back() const {
  std::string back;
  if (colours_) back += std::string(escape) + "0m";
  if (cursor_) back += std::string(escape) + "?25h" + escape + "0 q";
  return back;
}

}  // namespace screen::sequences
