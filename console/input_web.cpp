// Standard input on the web page: the lines typed into the page's terminal (web/page.js).
//
// The page echoes what is typed and lets the player edit it until Enter, as a terminal does.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "console/input_source.h"

// The next byte typed, EOF at the end of input (Ctrl-D on an empty line), or -2 while the page
// has nothing.
EM_JS(int, exile_take_typed, (), { return Module.exilePage.takeTyped(); });

// Suspends the game's WebAssembly (Asyncify) until the page has something to take. An ending
// game throws its exit out of the resumed code; that is no error of the page.
EM_JS(void, exile_wait_typed, (), {
  Asyncify.handleSleep(function(wakeUp) {
    Module.exilePage.typed().then(function() {
      try {
        wakeUp();
      } catch (e) {
        if (!(e instanceof ExitStatus)) throw e;
      }
    });
  });
});

namespace input_source {

namespace {
constexpr int nothing_typed = -2;
}  // namespace

// Flushing costs little here and the page cannot refuse a write.
bool output_waiting() { return true; }
bool output_failed() { return std::ferror(stdout); }
// Every read shows the page's screen, and every line comes only once it is typed.
bool line_typed_ahead() { return false; }

int next_character() {
  for (;;) {
    const int c = exile_take_typed();
    if (c != nothing_typed) return c;
    exile_wait_typed();
  }
}

// The page's input ends only when the player ends it; it never fails.
int read_failure() { return 0; }

// The page's streams are always there, and nothing points standard error elsewhere.
void keep_standard_places() {}

void say(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace input_source
