// The city: its locations, the view, the command reader and the story told at each location.
#pragma once

#include <string>

struct loc {
  char name[100];
  char desc[200];
  int canmoven;  // exit flags: 0 open, anything else blocked
  int canmovee;
  int canmoves;
  int canmovew;
  int x;  // grid column, growing towards the east
  int y;  // grid row, growing towards the north
  int locchange;
  int locdir;
  int trig;  // 0 while the location's story is still to be told
  int type;  // which story the location tells
};

enum { areas = 1, locations_per_area = 8 };

extern loc locs[areas][locations_per_area];
extern int parea;  // the area the view searches
extern int loc1;   // area and index of the location the view showed last
extern int loc2;

// Clears the screen and shows the location at the character's position, with its exits and
// the "> " prompt; records it as the location last shown. Shows nothing where no location is.
void draw_loc();

// Steps the position one unit: 0 north, 1 east, 2 south, 3 west; checks no exit.
void move(int d);

// Reads one line and carries out its command; ends the game on "Quit" or at the end of input.
void get_input();

// The line that get_input reads: the next line of standard input without its line end, kept
// only up to one character more than the longest command, however long it is typed. False when
// the input ended before any character of a new line.
bool read_line(std::string& line);

// Tells the story of the location last shown if it has not been told yet; the dead end and the
// gate end the game.
void trigger();
