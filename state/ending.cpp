// The one way out of the game. Every ending comes here: Quit, Exit Game, the dead end, the gate,
// the end of input at any read, output that can no longer be written (the console's readers
// end the game with status 1 then), a sound system that cannot start (finit calls end_game),
// and the interrupts that a console sends: Ctrl-C, the terminal hanging up, a request to end.
//
// The order, and why it is this one:
//   1. Only the first ending goes on. Another that comes at the same moment (an interrupt while
//      the game's thread is already leaving) waits for the process to end.
//   2. The music stops for good (fquit): the loader finishes the decoding it is in and stops,
//      the audio thread is stopped and the output closed. From here on only the thread that
//      is leaving does anything; the others are gone or wait without touching anything.
//   3. Only then does the process end. exit() flushes standard output, puts the terminal's
//      colours and cursor back and destroys the static objects of the game and of the
//      libraries, libopenmpt's among them, which no other thread can reach any more. An
//      interrupt ends the process as the interrupt itself would (die_of_interrupt, which puts
//      the terminal back too), so that whoever started the game sees how it ended.
//
// The music's threads may be stuck inside the sound library, waiting on a sound server that
// stopped answering or writing to a pipe that nobody reads: they would never stop, and the game
// would never end. fquit waits for them only a second. If they have not stopped by then, the
// process ends without exit()'s destructors, which would destroy what those threads still use
// (leave_at_once): standard output still goes out, the terminal is put back and the status is
// the same. An interrupt kills every thread at once, stuck or not.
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

// Claims the way out for the calling thread; a second caller never comes back from here.
void claim_the_way_out() {
  if (!leaving.exchange(true)) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void end_game(int status) {
  claim_the_way_out();
  // The last screen must reach the player too; if it cannot, the game did not end well.
  if (!output_written()) status = 1;
  if (!fquit()) leave_at_once(status);
  std::exit(status);
}

void end_by_interrupt(int interrupt) {
  claim_the_way_out();
  fquit();  // stopped or stuck, the interrupt ends them with the process
  die_of_interrupt(interrupt);
}
