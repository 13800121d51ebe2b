// The input model's inner side, for the rest of console/ and for its tests.
#pragma once

// A count that grows with every read from standard input that shows the screen first (by one for
// a line read in one go). Such a read writes out what the game wrote and lets the console echo
// what is typed, so the screen device tells by it whether the screen may have changed. A read of
// a line typed ahead (input_source::line_typed_ahead) shows nothing and leaves the count as it is.
unsigned long long input_shown();

// For tests of the input model only: drops the character std::cin holds back and the one read
// after a CR, and clears the stream's state, after a test has pointed standard input somewhere
// new (input_source::replace does it too).
void forget_held_input();
