// A score as its text says it, before it is laid out on channels and patterns.
#pragma once

#include "module.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace compose {

// One bar of a track as written: its tokens and the score line they came from, so a bar that
// does not add up can be reported where it is.
struct Bar {
  int line = 0;
  std::vector<std::string> tokens;
};
using Bars = std::vector<Bar>;

struct Track {
  enum Kind { notes, steps, echo };
  std::string name;
  Kind kind = notes;
  int instrument = -1;  // notes: what it plays
  int channels = 1;     // notes: voices of its chords; echo: those of its source
  int pan = 0;          // -100 (left) .. 100 (right)
  int source = -1;      // echo: the track it repeats
  int delay = 0;        // echo: rows behind its source
  int percent = 100;    // echo: its loudness against the source
  bool legato = false;  // notes: a chord tone already sounding is held on, not struck again
};

struct Section {
  std::string name;
  int bars = 0;
  std::vector<std::optional<Bars>> parts;  // per track; empty = silent in this section
};

struct Score {
  Module head;              // title, file, speed, tempo and instruments
  int rows_per_beat = 4;
  int beats_per_bar = 4;
  int pattern_rows = 64;
  std::vector<Track> tracks;
  std::map<char, int> drums;  // step letter -> instrument
  std::vector<Section> sections;
  std::vector<int> play;      // section indices in playing order
  int loop = 0;               // index into play where the song goes on after its end

  int rows_per_bar() const { return rows_per_beat * beats_per_bar; }
};

}  // namespace compose
