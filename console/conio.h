// The console services: the classic text-console operations, and the ways a console game ends.
//
// The game clears with clrscr and waits with getche; the rest completes the set. Screen effects
// go to the console behind standard output and do nothing when standard output is a pipe or a
// file; character output always goes to standard output.
#pragma once

#include <cstddef>
#include <string>

enum COLORS {
  BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LIGHTGRAY,
  DARKGRAY, LIGHTBLUE, LIGHTGREEN, LIGHTCYAN, LIGHTRED, LIGHTMAGENTA, YELLOW, WHITE
};

struct text_info {
  unsigned char winleft, wintop, winright, winbottom;
  unsigned char attribute, normattr, currmode;
  unsigned char screenheight, screenwidth;
  unsigned char curx, cury;
};

// The colours last set through textcolor and textbackground (7 and 0 at start); never read back
// from the console.
extern int __FOREGROUND;
extern int __BACKGROUND;

void _setcursortype(int type);  // 0 hidden, 1 whole cell, 2 thin line, other: visible
void clreol();                  // does nothing
void clrscr();                  // blank the whole buffer, cursor to the top-left corner
int cputs(const char* text);    // text and a line end; always 0
int getche();                   // one character from standard input, echoed with a line end
void gettextinfo(text_info* info);
void gotoxy(int x, int y);      // column and row counted from 1
void gppconio_init();           // does nothing
void highvideo();
void insline();                 // writes a line end
int putch(int c);
void textattr(int attribute);
void textbackground(int color);
void textcolor(int color);
int wherex();                   // cursor column counted from 0
int wherey();                   // cursor row counted from 0, minus 2
void window(int left, int top, int right, int bottom);

// Beyond the classic set: the interrupts that end a console program (Ctrl-C, the terminal
// hanging up, a request to end; on Windows Ctrl-C, Ctrl-Break, the window closing, logging off
// and shutting down). Called first thing in main, before any other thread exists: from then on
// each such interrupt that the program was not started ignoring calls `ending` once, on a
// thread of its own, with the interrupt's number. `ending` does not return; it ends with
// die_of_interrupt, which ends the process as that interrupt would have, quietly, with the
// console's colours and cursor put back.
void catch_interrupts(void (*ending)(int interrupt));
[[noreturn]] void die_of_interrupt(int interrupt);

// Also beyond it: output that can no longer be written (standard output closed, a full disk, a
// pipe whose reader went away), so that nobody sees the game any more, and input that can no
// longer be read (a terminal that went away, a folder or a closed stream as standard input).
// Called first thing in main: from then on the read that finds standard output failing calls
// `ending` with status 1 instead of reading, so that the game never plays on unseen; and a read
// of standard input that fails, other than at its end, calls `ending` with status 1, so that
// the game never takes a broken input for the player's last word. A standard stream that was closed
// when the game started keeps its place, so that no file opened later takes it.
// output_written() writes out what standard output still holds; when it cannot, it says so on
// standard error, once (output_lost_line), and gives false. After a read that failed it says
// that too, once ("exile: cannot read standard input: " and the reason). The way out asks it
// before the process ends; an interrupt that ends the game at the same moment, which does not
// ask, ends it quietly.
void catch_lost_output(void (*ending)(int status));
bool output_written();

// The line that says standard output is lost: "exile: cannot write to standard output: ", the
// reason that `error` (an errno value) gives, and a line end.
std::string output_lost_line(int error);

// Also beyond it: the next line of the standard input stream, as std::getline(std::cin, line)
// reads it (the character that a number read held back comes first), keeping only its first
// `keep` characters however long it is. False, with failbit set, when the input ended before
// any character of a new line. The command reader's line (city/).
bool read_stream_line(std::string& line, std::size_t keep);

// Also beyond it: the game's own console window, where it has one. name_the_window() gives the
// console the game's name as its title; main calls it before the start-up. A window that
// Windows opened for the game alone (after a double-click on exile.exe, or a shortcut to it)
// closes the moment the game ends, taking the reason for an error with it: every way out calls
// keep_error_on_screen with its exit status, and there, when the status is an error, it says so
// and waits for Enter before the game ends. In a console that was there before the game (a
// shell's), in a terminal, and on the web page, neither does anything.
void name_the_window();
void keep_error_on_screen(int status);

// Ends the process at once with `status`, after what was written to standard output has gone
// out and the console's colours and cursor are put back, but without exit()'s handlers and
// destructors: for a way out that cannot wait for another thread to stop, whose data they would
// destroy under it.
[[noreturn]] void leave_at_once(int status);
