/* A stand-in for code of others compiled in the game's tree: the flags test reads its compile
   command, which must carry none of our warnings or sanitizers. */
int others_stand_in(int unused_argument) { return 0; }
