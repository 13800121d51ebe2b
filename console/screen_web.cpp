// The screen device on the web page: the terminal drawn in the page (web/page.js).
//
// It takes the standard terminal control sequences, written into standard output with the text
// so that both arrive in order. The page tells the terminal's size and, once everything written
// is drawn, the cursor.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen.h"
#include "console/terminal_sequences.h"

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

sequences::changes changed;

void restore_terminal() { emit(changed.put_back()); }

// The first change also sees to it that the terminal gets its own back at the end.
sequences::changes& change() {
  static const bool registered = std::atexit(restore_terminal) == 0;
  (void)registered;
  return changed;
}

cell terminal_size() {
  return {std::int16_t(exile_terminal_columns()), std::int16_t(exile_terminal_rows())};
}

class page_terminal final : public device {
 public:
  bool info(buffer_info& out) override {
    out = sequences::terminal_buffer(terminal_size(), attributes_);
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
    emit(sequences::blank(first, count, terminal_size()));
  }

  void move_cursor(cell to) override {
    if (sequences::within(to, terminal_size())) emit(sequences::move_to(to));
  }

  void set_attribute(std::uint16_t attributes) override {
    attributes_ = attributes;
    change().colours();
    emit(sequences::colours(attributes));
  }

  void set_cursor(std::uint32_t height_percent, bool visible) override {
    change().cursor();
    emit(sequences::cursor(height_percent, visible));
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
