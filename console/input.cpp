// Standard input with its two readers. Menu numbers and command lines go through std::cin (the
// lines through read_stream_line, which reads as std::getline would); getche takes single
// characters beneath it. A number read looks at the character after the
// number and must keep it for the next stream read, while getche must not see it: so a wait
// right after a menu number waits for a new line. std::cin's own buffer, synchronised with C
// stdio, would hand that character back to the C stream, so std::cin reads through a buffer of
// ours that holds exactly one character, taken from the same source that getche reads (the C
// stream, or the page's terminal on the web: input_source.h).
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "console/conio.h"
#include "console/input.h"
#include "console/input_source.h"

namespace {

using input_source::next_character;

// Whatever was written must be on the screen before a read can block. When it cannot get there
// any more (the reader of a pipe went away, the terminal hung up, the output file cannot take
// more), nobody sees the game: from then on every read finds the end of input, and the game
// ends as it does there, rather than playing on unseen for as long as input comes.
bool output_lost = false;

bool show_output() {
  if (!output_lost && input_source::output_waiting())
    output_lost = std::fflush(stdout) != 0 || input_source::output_failed();
  return !output_lost;
}

// The next character of standard input, once the output is on the screen.
int read_character() { return show_output() ? next_character() : EOF; }

class held_input : public std::streambuf {
 public:
  void forget() { setg(nullptr, nullptr, nullptr); }

  // The character held back, taken; EOF when none is held.
  int take() {
    if (gptr() == egptr()) return EOF;
    gbump(1);
    return traits_type::to_int_type(gptr()[-1]);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const int c = read_character();
    if (c == EOF) return traits_type::eof();
    held_ = char(c);
    setg(&held_, &held_, &held_ + 1);
    return traits_type::to_int_type(held_);
  }

  // A character taken and not only looked at need not be held: the line reads of the game take
  // most of their characters this way, one call each.
  int_type uflow() override {
    if (gptr() < egptr()) {
      gbump(1);
      return traits_type::to_int_type(gptr()[-1]);
    }
    const int c = read_character();
    return c == EOF ? traits_type::eof() : traits_type::to_int_type(char(c));
  }

 private:
  char held_ = 0;
};

held_input& held() {
  // Never destroyed: std::cin refers to it until the very end of the process.
  static held_input* const buffer = new held_input;
  return *buffer;
}

// Installed before main, so that the first menu read already goes through it. std::cin need not
// flush std::cout before it reads: its buffer shows the output itself before every read, and
// std::cout writes straight into the C stream that it flushes.
const bool installed = [] {
  std::cin.rdbuf(&held());
  std::cin.tie(nullptr);
  return true;
}();

}  // namespace

// Reads what std::getline(std::cin, line) would, but in one go rather than a character at a
// time through the stream: a command is read every turn, and so is most of what a turn costs.
// Nothing is written while a line is read, so the output is shown once, before its first
// character.
bool read_stream_line(std::string& line, std::size_t keep) {
  line.clear();
  if (!std::cin.good()) {
    std::cin.setstate(std::ios::failbit);
    return false;
  }
  int c = held().take();
  const bool shown = show_output();
  if (c == EOF && shown) c = next_character();
  for (bool any = false;; any = true) {
    if (c == EOF) {
      std::cin.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return any;
    }
    if (c == '\n') return true;
    if (line.size() < keep) line.push_back(char(c));
    c = shown ? next_character() : EOF;
  }
}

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
