// The input model's inner side, for the rest of console/ and for its tests.
#pragma once

// A count that grows with every read from standard input (by one for a line read in one go). A
// read shows the console's echo of what was typed, so the screen device tells by it whether the
// screen may have changed.
unsigned long long input_reads();

// For tests of the input model only: drops the character std::cin holds back and clears its
// state, after a test has pointed standard input somewhere new.
void forget_held_input();
