// The game's flow: the start-up sequence, the title screen and character creation.
#pragma once

// Writes the "debug" log, starts the audio engine (or ends the process with status 1) and loads
// the three songs. Called once, first thing in main.
void start_up();

// The title picture and the New Game / Load Game / Exit Game menu; returns once a character
// has been created, ends the process with status 0 on Exit Game.
void gtitle();

// Says that loading is not available, then creates a new character. Called by gtitle.
void load_game();

// Asks for race and class, sets up the character and switches to the in-game song.
void new_game();

// Reads a number from standard input for a menu question. A line without a number (letters, a
// lone sign, a number beyond 32 bits) is discarded and gives false; at the end of input the game
// ends with status 0.
bool read_number(int& value);
