// Where the input reader (input.cpp) takes its characters from; only console/ includes this.
//
// Each platform gives one source: the C stream beneath standard input on a POSIX terminal, pipe
// or file (input_stdio.cpp), the C runtime's low-level reads on Windows (typeahead_windows.cpp),
// or the lines typed into the page's terminal (input_web.cpp). Tests put a source of their own
// in its place, such as the input held in memory below. The held-back character, the line ends
// and the waits are the reader's own, the same on every platform.
#pragma once

#include <cstddef>
#include <string>

namespace input_source {

// Whether standard output may hold something not yet written out; false only where the C
// library (or, on the Windows console, the console's own buffer) tells that nothing waits and no
// write has failed.
bool output_waiting();

// Whether a write to standard output has failed (its error flag).
bool output_failed();

// The next character of standard input, or EOF: at its end, or when it cannot be read any more
// (read_failure then says why). Blocks until a character is there, also on a descriptor that
// another program left non-blocking; a read that a signal interrupted is tried again.
int next_character();

// Why the last EOF came: 0 at the end of input, else the error that the read met (an errno
// value: EIO from a terminal that went away, EISDIR for a folder, EBADF for a closed stream).
int read_failure();

// Whether the next line of standard input is there already, typed ahead or read from a file, and
// the screen is dear to show: only on the Windows console (typeahead_windows.cpp); elsewhere
// always false. The game then answers that line before the player could see the screen, so the
// read need not show it.
bool line_typed_ahead();

// Gives a standard stream that is closed (standard input, output or error) a stand-in that
// cannot be written, or read for standard input, as a closed one cannot; without it the next
// file opened (the log, a song, a sound server's socket) would take the stream's place and
// become the game's screen or its keyboard. Also keeps standard error as it is now for the
// game's own lines (say), whatever becomes of its descriptor later.
void keep_standard_places();

// Writes one line of the game's own ("exile: " and what went wrong) to standard error as it was
// when keep_standard_places ran: the sound's libraries, which print there on their own, may
// have had their standard error pointed elsewhere since (see the audio engine). `line` ends
// with its line end.
void say(const std::string& line);

// A source of typed characters in place of the platform's: what the readers read from in tests.
class source {
 public:
  virtual ~source() = default;
  virtual int next_character() = 0;  // as input_source::next_character
  virtual int read_failure() = 0;    // as input_source::read_failure
};

// Puts `fake` in place of the platform's standard input; nullptr gives the platform's back.
// The reader forgets what it held of the source before (see forget_held_input).
void replace(source* fake);

// Standard input held in memory: the characters of `typed`, then the end of input, or when
// `failure` is not 0 a read that fails with that error, again at every read after it.
class memory final : public source {
 public:
  explicit memory(std::string typed, int failure = 0);
  int next_character() override;
  int read_failure() override;

 private:
  std::string typed_;
  std::size_t at_ = 0;
  int failure_;
  bool at_end_ = false;
};

}  // namespace input_source
