// No window of the game's own: a terminal's title is its shell's to set, and a terminal stays
// open when the game ends; the web page says itself that the game has ended.
#include "console/conio.h"

void name_the_window() {}

void keep_error_on_screen(int) {}
