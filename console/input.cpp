// Standard input with its two readers. Menu numbers and command lines go through std::cin;
// getche takes single characters beneath it. A number read looks at the character after the
// number and must keep it for the next stream read, while getche must not see it: so a wait
// right after a menu number waits for a new line. std::cin's own buffer, synchronised with C
// stdio, would hand that character back to the C stream, so std::cin reads through a buffer of
// ours that holds exactly one character, taken from the C stream that getche reads too.
#include <cstdio>
#include <iostream>
#include <streambuf>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "console/conio.h"
#include "console/input.h"

namespace {

// Input is taken one character at a time, so each character should cost little. Where the C
// library tells how much output waits in its buffer, an empty buffer that has seen no failed
// write needs no flush; and only the game thread reads standard input and writes standard
// output, so neither needs the stream's lock (the music's thread makes every lock cost more).
#if defined(__GLIBC__)
bool output_waiting() { return __fpending(stdout) > 0 || ferror_unlocked(stdout); }
int next_character() { return getchar_unlocked(); }
#else
bool output_waiting() { return true; }
int next_character() { return std::getchar(); }
#endif

// Whatever was written must be on the screen before a read can block. When it cannot get there
// any more (the reader of a pipe went away, the terminal hung up, the output file cannot take
// more), nobody sees the game: from then on every read finds the end of input, and the game
// ends as it does there, rather than playing on unseen for as long as input comes.
bool output_lost = false;

bool show_output() {
  if (!output_lost && output_waiting())
    output_lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  return !output_lost;
}

// The next character of standard input, once the output is on the screen.
int read_character() { return show_output() ? next_character() : EOF; }

class held_input : public std::streambuf {
 public:
  void forget() { setg(nullptr, nullptr, nullptr); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int c = read_character();
    if (c == EOF) return traits_type::eof();
    held_ = char(c);
    setg(&held_, &held_, &held_ + 1);
    return traits_type::to_int_type(held_);
  }

 private:
  char held_ = 0;
};

held_input& held() {
  // Never destroyed: std::cin refers to it until the very end of the process.
  static held_input* const buffer = new held_input;
  return *buffer;
}

// Installed before main, so that the first menu read already goes through it.
const bool installed = [] {
  std::cin.rdbuf(&held());
  return true;
}();

}  // namespace

void forget_held_input() {
  held().forget();
  std::cin.clear();
}

int getche() {
  (void)installed;
  const int c = read_character();
  // At the end of input there is no character to echo; the line end still goes out.
  if (c == EOF)
    std::printf("\n");
  else
    std::printf("%c\n", c);
  return c;
}
