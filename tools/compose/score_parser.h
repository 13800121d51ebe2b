// Reads the text of a score (see scores/*.txt) into a Score.
//
// A score is lines of words; '#' starts a comment.
//   title "..."  file "name.xm"      the song's title and the file it makes (.xm or .s3m)
//   tempo N  speed N  beat N  bar N  beats a minute, ticks a row, rows a beat, beats a bar
//   pattern N                        rows a pattern (64, the only size S3M knows)
//   instrument NAME WAVE key=value...  a synthesised sound (options: see Instrument)
//   track NAME notes INSTRUMENT [channels=N legato=1 pan=P]
//   track NAME steps [pan=P]         a drum line; drum LETTER INSTRUMENT fills its table
//   track NAME echo TRACK delay=ROWS volume=PERCENT [pan=P]
//   section NAME BARS [like OTHER]   then lines "TRACK: bars..." (see phrase.cpp)
//   play SECTION...  loop SECTION      the order, and where it goes on after the end
#pragma once

#include "score.h"

#include <stdexcept>
#include <string>

namespace compose {

// A mistake in a score, with the line it is on.
struct ScoreError : std::runtime_error {
  ScoreError(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what) {}
};

// Called by main for each score file; throws ScoreError on the first mistake.
Score parse_score(const std::string& text);

// A note name such as "c4", "f#2" or "bb3" as a MIDI number (c4 = 60), or -1 if it is none.
int note_number(const std::string& name);

}  // namespace compose
