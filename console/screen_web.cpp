// The screen device on the web page: the terminal drawn in the page (web/page.js), driven with
// the standard terminal control sequences that the page's terminal understands, written into
// standard output with the text so that both arrive in order. The page tells the terminal's size
// and, once everything written is drawn, the cursor; a window change resizes the terminal.
// Whatever the game changed of the colours or the cursor is put back when the game ends, as on a
// terminal.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen.h"

EM_JS(int, exile_terminal_columns, (), { return Module.exilePage.columns(); });
EM_JS(int, exile_terminal_rows, (), { return Module.exilePage.rows(); });
// The terminal takes the new size once it has drawn what was written before; the size is the
// new one at once.
EM_JS(void, exile_terminal_resize, (int columns, int rows),
      { Module.exilePage.resize(columns, rows); });

// Suspends the game until the terminal has drawn everything written so far, then gives the
// cursor as row * 65536 + column, counted from 0.
EM_JS(int, exile_terminal_cursor, (), {
  return Asyncify.handleSleep(function(wakeUp) {
    Module.exilePage.cursor().then(function(at) {
      try {
        wakeUp(at.y * 65536 + at.x);
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    });
  });
});

namespace screen {
namespace {

void emit(const std::string& sequence) {
  std::fputs(sequence.c_str(), stdout);
  std::fflush(stdout);
}

bool colours_changed = false;
bool cursor_changed = false;

void restore_terminal() {
  if (colours_changed) emit("\x1b[0m");
  if (cursor_changed) emit("\x1b[?25h\x1b[0 q");
}

void remember_change(bool& flag) {
  static const bool registered = std::atexit(restore_terminal) == 0;
  (void)registered;
  flag = true;
}

// Console colour codes have blue in bit 0 and red in bit 2; terminal colours the other way.
int terminal_colour(int code) { return ((code & 1) << 2) | (code & 2) | ((code & 4) >> 2); }

cell terminal_size() {
  return {std::int16_t(exile_terminal_columns()), std::int16_t(exile_terminal_rows())};
}

std::string position(cell at) {
  return "\x1b[" + std::to_string(at.y + 1) + ";" + std::to_string(at.x + 1) + "H";
}

class page_terminal final : public device {
 public:
  bool info(buffer_info& out) override {
    const cell size = terminal_size();
    out.size = size;
    out.max_window = size;
    out.window = {0, 0, std::int16_t(size.x - 1), std::int16_t(size.y - 1)};
    out.attributes = attributes_;
    return true;
  }

  bool cursor(cell& at) override {
    std::fflush(stdout);
    const int packed = exile_terminal_cursor();
    at.x = std::int16_t(packed % 65536);
    at.y = std::int16_t(packed / 65536);
    return true;
  }

  void fill_blank(std::uint32_t count, cell first) override {
    if (count == 0) return;
    const cell size = terminal_size();
    if (first.x == 0 && first.y == 0 && count >= std::uint32_t(size.x) * std::uint32_t(size.y)) {
      // The whole buffer: the visible screen and everything scrolled out of it.
      emit("\x1b[2J\x1b[3J");
      return;
    }
    emit(
        "\x1b"
        "7" +
        position(first) + std::string(count, ' ') +
        "\x1b"
        "8");
  }

  void move_cursor(cell to) override {
    const cell size = terminal_size();
    if (to.x < 0 || to.y < 0 || to.x >= size.x || to.y >= size.y) return;  // outside: stays put
    emit(position(to));
  }

  void set_attribute(std::uint16_t attributes) override {
    attributes_ = attributes;
    const int fg = attributes & 0xF, bg = (attributes >> 4) & 0xF;
    const int fg_code = (fg & 8 ? 90 : 30) + terminal_colour(fg);
    const int bg_code = (bg & 8 ? 100 : 40) + terminal_colour(bg);
    remember_change(colours_changed);
    emit("\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) + "m");
  }

  void set_cursor(std::uint32_t height_percent, bool visible) override {
    remember_change(cursor_changed);
    const char* shape = height_percent >= 50   ? "\x1b[2 q"
                        : height_percent <= 10 ? "\x1b[4 q"
                                               : "\x1b[0 q";
    emit(std::string(visible ? "\x1b[?25h" : "\x1b[?25l") + shape);
  }

  void set_window(rect window) override {
    const int cols = window.right - window.left + 1, rows = window.bottom - window.top + 1;
    if (cols <= 0 || rows <= 0) return;
    std::fflush(stdout);
    exile_terminal_resize(cols, rows);
  }

 private:
  std::uint16_t attributes_ = 7;
};

}  // namespace

void put_back() { restore_terminal(); }

device& platform() {
  static page_terminal* const instance =
      new page_terminal;  // never destroyed: used up to the last exit
  return *instance;
}

}  // namespace screen
