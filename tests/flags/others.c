/* A stand-in for code of others compiled in the game's tree, read by the flags test.

   Its compile command must carry none of our warnings or sanitizers. */
int others_stand_in(int unused_argument) { return 0; }
