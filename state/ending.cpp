// The one way out of the game, which every ending takes.
//
// One ending does not pass here: with SIGPIPE at its default, the write that finds the reader of
// a pipe gone kills the process on the spot, as it does any program in a pipe. The kernel ends
// every thread at once and no destructor runs, so there is nothing to put in order.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/conio.h"
#include "sound/nfmod.h"
#include "state/state.h"

namespace {

std::atomic<bool> leaving{false};

// Claims the way out for the calling thread: true for the first ending, which goes on; another
// that comes at the same moment (an interrupt while the game's thread is already leaving) must
// not.
bool claim_the_way_out() { return !leaving.exchange(true); }

[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// How long an interrupt leaves the way out to the game's thread that took it first: that ends
// the process within fquit's second and the moments around it, unless its last screen cannot
// be written out (a terminal that does not read); then the interrupt ends the game after all.
constexpr auto way_out_bound = std::chrono::seconds(2);

}  // namespace

// The music stops for good first (fquit): the loader finishes the decoding it is in, the audio
// thread stops and the output closes. Only then does exit() flush standard output, put the
// terminal's colours and cursor back and destroy the static objects of the game and of the
// libraries, libopenmpt's among them, which no other thread can reach any more.
//
// The music's threads may be stuck inside the sound library, waiting on a sound server that
// stopped answering or writing to a pipe that nobody reads, and would never stop. fquit waits
// for them only a second; then the process ends without exit()'s destructors, which would
// destroy what those threads still use (leave_at_once): standard output still goes out, the
// terminal is put back and the status is the same.
void end_game(int status) {
  if (!claim_the_way_out()) wait_for_the_end();
  // The last screen must reach the player too; if it cannot, the game did not end well.
  if (!output_written()) status = 1;
  const bool stopped = fquit();
  // In a window of the game's own (Windows), an error waits there, the music stopped, until the
  // player has read it.
  keep_error_on_screen(status);
  if (!stopped) leave_at_once(status);
  std::exit(status);
}

// An interrupt ends the process as the interrupt itself would (die_of_interrupt, which puts the
// terminal back too), so that whoever started the game sees how it ended. That kills every
// thread at once, stuck or not, the game's thread too where its write waits for a terminal
// that does not read: nothing here waits for that thread or for a lock that it may hold.
void end_by_interrupt(int interrupt) {
  if (!claim_the_way_out()) {
    std::this_thread::sleep_for(way_out_bound);
    die_of_interrupt(interrupt);
  }
  fquit();  // stopped or stuck, the interrupt ends them with the process
  die_of_interrupt(interrupt);
}
