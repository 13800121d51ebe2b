// For tests of the input model only: drops the character std::cin holds back and clears its
// state, after a test has pointed standard input somewhere new.
#pragma once

void forget_held_input();
