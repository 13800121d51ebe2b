// Interrupts on POSIX: SIGINT (Ctrl-C), SIGHUP (the terminal hung up) and SIGTERM; and SIGCONT,
// the game continued after a stop.
//
// They are blocked in every thread, which inherit the mask from the game's thread, and one
// thread of ours takes them with sigwait, so the way out runs as plain code on that thread and
// not inside a signal handler, where almost nothing may be called. That thread takes no lock
// that the game's thread may hold and never waits for the terminal: the game's thread may be
// waiting in a write that a terminal which does not read never takes.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "console/conio.h"
#include "console/screen.h"

void catch_interrupts(void (*ending)(int interrupt)) {
  sigset_t caught;
  sigemptyset(&caught);
  for (const int interrupt : {SIGINT, SIGHUP, SIGTERM}) {
    struct sigaction was {};
    // Started ignoring it (nohup, or a shell's trap ''): it stays ignored, as whoever started
    // the game asked.
    if (sigaction(interrupt, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaddset(&caught, interrupt);
  }
  // Not an interrupt: the game goes on after a stop (Ctrl-Z, then fg) whatever is done with it,
  // and its screen is shown again, over what the shell wrote meanwhile.
  sigaddset(&caught, SIGCONT);
  if (pthread_sigmask(SIG_BLOCK, &caught, nullptr) != 0) return;
  try {
    std::thread([caught, ending] {
      for (;;) {
        int interrupt = 0;
        if (sigwait(&caught, &interrupt) != 0) continue;
        if (interrupt == SIGCONT)
          screen::show_again();
        else
          ending(interrupt);
      }
    }).detach();  // waits for the whole life of the process
  } catch (const std::system_error&) {
    // No thread to be had (too many processes, too little memory): the interrupts keep their
    // own action and end the game on the spot, as they end any program. No other thread
    // exists yet, and the game's screens change nothing of the terminal that would need
    // putting back.
    pthread_sigmask(SIG_UNBLOCK, &caught, nullptr);
  }
}

void die_of_interrupt(int interrupt) {
  screen::put_back();
  // Back to the interrupt's own action, let through on this thread: the process ends of it,
  // and whoever started the game sees the signal that ended it, as if nothing had caught it.
  signal(interrupt, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, interrupt);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(interrupt);
  _exit(128 + interrupt);  // not reached: the interrupt has ended the process
}

void leave_at_once(int status) {
  std::fflush(stdout);
  screen::put_back();
  _exit(status);
}
