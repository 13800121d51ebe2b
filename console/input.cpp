// Standard input and its two readers: std::cin for numbers and lines, getche for characters.
//
// Menu numbers and command lines go through std::cin (the lines through read_stream_line, which
// reads as std::getline would); getche takes single characters beneath it. A number read looks
// at the character after the number and must keep it for the next stream read, while getche
// must not see it: so a wait right after a menu number waits for a new line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "console/conio.h"
#include "console/input.h"
#include "console/input_source.h"
#include "console/screen.h"

namespace {

input_source::source* fake = nullptr;

// The characters as the source gives them: the platform's standard input or a test's own.
int from_source() { return fake ? fake->next_character() : input_source::next_character(); }
int source_failure() { return fake ? fake->read_failure() : input_source::read_failure(); }

// Whatever was written must be on the screen before a read can block. When it cannot get there
// any more (the reader of a pipe went away, the terminal hung up, the output file cannot take
// more), nobody sees the game: the read ends the game (with the way out that catch_lost_output
// gave, which says why; without one, every read finds the end of input), rather than playing
// on unseen for as long as input comes. So does a read of standard input that fails: what
// the player types can no longer reach the game.
bool output_lost = false;
bool said_why = false;
int why_lost = 0;
void (*lost_output_ending)(int status) = nullptr;

bool show_output() {
  if (output_lost || !input_source::output_waiting()) return !output_lost;
  if (screen::current().write_out() == 0 && !input_source::output_failed()) return true;
  // A write that failed while the text was put together may have let its bytes go, leaving
  // nothing to flush; its reason is then still the thread's last error.
  why_lost = errno != 0 ? errno : EIO;
  output_lost = true;
  return false;
}

// Said by the ending that the lost output brings about, and by no other: an interrupt that
// ends the game at the same moment (the terminal hanging up) ends it quietly.
void say_why() {
  if (said_why) return;
  said_why = true;
  input_source::say(output_lost_line(why_lost));
}

// A read that failed ends the game as lost output does, and its line too is said by the way out
// that the failure brings about (output_written), after the last screen; without a way out, at
// once.
int why_input_lost = 0;
bool said_why_input = false;

void say_why_input() {
  if (said_why_input || why_input_lost == 0) return;
  said_why_input = true;
  input_source::say(std::string("exile: cannot read standard input: ") +
                    std::strerror(why_input_lost) + "\n");
}

int input_failed(int why) {
  if (why_input_lost == 0) why_input_lost = why;
  if (lost_output_ending != nullptr) lost_output_ending(1);
  say_why_input();
  return EOF;
}

// A line made on Windows ends in CR LF. The CR is no part of the line there, where the C
// library drops it, and so it is none here either: input written on any platform plays the same
// on every one. A CR that no LF follows is a character like any other: the character read after
// it, to tell, is held for the next read.
constexpr int nothing_held = -2;
int after_cr = nothing_held;

int take_character() {
  int c = after_cr;
  if (c == nothing_held)
    c = from_source();
  else
    after_cr = nothing_held;
  if (c == EOF) return source_failure() != 0 ? input_failed(source_failure()) : EOF;
  if (c != '\r') return c;
  const int next = from_source();
  if (next == '\n') return next;
  after_cr = next;
  return c;
}

unsigned long long reads_shown = 0;

// The next character of standard input, once the output is on the screen. A line typed ahead is
// answered before anyone could see the screen, so the screen waits for a read that may wait for
// the player; a write that has failed meanwhile is told of at once all the same.
int read_character() {
  if (!output_lost && !input_source::output_failed() && input_source::line_typed_ahead())
    return take_character();
  ++reads_shown;
  if (show_output()) return take_character();
  if (lost_output_ending != nullptr) lost_output_ending(1);
  say_why();
  return EOF;
}

// std::cin's own buffer, synchronised with C stdio, would hand the character a number read
// looked at back to the C stream, where getche would take it. So std::cin reads through this
// buffer, which holds exactly one character, taken from the same source that getche reads.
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

void catch_lost_output(void (*ending)(int status)) {
  input_source::keep_standard_places();
  lost_output_ending = ending;
}

bool output_written() {
  const bool written = show_output();
  if (!written) say_why();
  say_why_input();
  return written;
}

unsigned long long input_shown() { return reads_shown; }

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
  bool shown = false;
  auto next = [&shown] {
    if (shown) return take_character();
    shown = true;
    return read_character();
  };
  int c = held().take();
  if (c == EOF) c = next();
  for (bool any = false;; any = true) {
    if (c == EOF) {
      std::cin.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
      return any;
    }
    if (c == '\n') return true;
    if (line.size() < keep) line.push_back(char(c));
    c = next();
  }
}

void forget_held_input() {
  held().forget();
  after_cr = nothing_held;
  std::cin.clear();
}

std::string output_lost_line(int error) {
  return std::string("exile: cannot write to standard output: ") + std::strerror(error) + "\n";
}

namespace input_source {
void replace(source* f) {
  fake = f;
  forget_held_input();
}
}  // namespace input_source

int getche() {
  (void)installed;
  const int c = read_character();
  // At the end of input there is no character to echo; the line end still goes out.
  const char echo[] = {char(c), '\n'};
  if (c == EOF)
    std::fputs("\n", stdout);
  else
    std::fwrite(echo, 1, sizeof echo, stdout);
  return c;
}
