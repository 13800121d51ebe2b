// The characters of standard input from the C stream, on a terminal, a pipe or a file.
#include <cstdio>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

#include "console/input_source.h"

namespace input_source {

// Input is taken one character at a time, so each character should cost little. Where the C
// library tells how much output waits in its buffer, an empty buffer that has seen no failed
// write needs no flush; and only the game thread reads standard input and writes standard
// output, so neither needs the stream's lock (the music's thread makes every lock cost more).
#if defined(__GLIBC__)
bool output_waiting() { return __fpending(stdout) > 0 || ferror_unlocked(stdout); }
bool output_failed() { return ferror_unlocked(stdout); }
int next_character() { return getchar_unlocked(); }
#else
bool output_waiting() { return true; }
bool output_failed() { return std::ferror(stdout); }
int next_character() { return std::getchar(); }
#endif

}  // namespace input_source
