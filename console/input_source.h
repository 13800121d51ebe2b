// Where the input reader (input.cpp) takes its characters from; only console/ includes this.
//
// Each platform gives one source: the C stream beneath standard input on a POSIX terminal, pipe
// or file (input_stdio.cpp), the C runtime's low-level reads on Windows (typeahead_windows.cpp),
// or the lines typed into the page's terminal (input_web.cpp). The held-back character and the
// waits are the reader's own, the same on every platform.
#pragma once

namespace input_source {

// Whether standard output may hold something not yet written out; false only where the C
// library (or, on the Windows console, the console's own buffer) tells that nothing waits and no
// write has failed.
bool output_waiting();

// Whether a write to standard output has failed (its error flag).
bool output_failed();

// The next character of standard input, or EOF at its end; blocks until one is there.
int next_character();

// Whether the next line of standard input is there already, typed ahead or read from a file, and
// the screen is dear to show: only on the Windows console (typeahead_windows.cpp); elsewhere
// always false. The game then answers that line before the player could see the screen, so the
// read need not show it.
bool line_typed_ahead();

// Gives a standard stream that is closed (standard input, output or error) a stand-in that
// cannot be written, or read for standard input, as a closed one cannot; without it the next
// file opened (the log, a song, a sound server's socket) would take the stream's place and
// become the game's screen or its keyboard.
void keep_standard_places();

}  // namespace input_source
