// Lays a score out: channels of its own for each track, patterns for each section played.
//
// The channels go in the order the tracks are declared. A section played twice reuses its
// patterns, which keeps the files small.
#include "layout.h"

#include "phrase.h"
#include "score_parser.h"

#include <algorithm>

namespace compose {
namespace {

std::vector<int> first_channels(const Score& score, std::vector<int>& pans) {
  std::vector<int> first;
  for (const Track& t : score.tracks) {
    first.push_back(static_cast<int>(pans.size()));
    pans.insert(pans.end(), t.kind == Track::steps ? 1 : t.channels, t.pan);
  }
  return first;
}

// Tracks whose sound needs ending: all but drums, which ring out by themselves.
bool needs_release(const Score& score, const Track& track) {
  const Track& t = track.kind == Track::echo ? score.tracks[track.source] : track;
  return t.kind == Track::notes && !is_drum(score.head.instruments[t.instrument].wave);
}

// Ends whatever a track left sounding, at `row` of its channels where nothing else stands.
void silence(Pattern& grid, int first, int channels, int row) {
  for (int c = first; c < first + channels; ++c)
    if (grid.at(row, c).kind == Cell::empty) grid.at(row, c).kind = Cell::release;
}

// The echo plays its source's notes a few rows late and softer: an old tracker trick that
// gives a dry mix some room. What would fall past the section's end is dropped, and the echo
// is released on the last row, since the next section may be any one.
void add_echo(const Score& score, const Track& echo, int from, int to, Pattern& grid) {
  for (int c = 0; c < echo.channels; ++c)
    for (int row = grid.rows - 1 - echo.delay; row >= 0; --row) {
      Cell cell = grid.at(row, from + c);
      if (cell.kind == Cell::note) {
        int loud = cell.volume >= 0 ? cell.volume : score.head.instruments[cell.instrument].volume;
        cell.volume = loud * echo.percent / 100;
      }
      grid.at(row + echo.delay, to + c) = cell;
    }
  if (needs_release(score, echo)) silence(grid, to, echo.channels, grid.rows - 1);
}

Pattern lay_section(const Score& score, const Section& section, const std::vector<int>& first, int channels) {
  Pattern grid{section.bars * score.rows_per_bar(), channels, {}};
  grid.cells.resize(grid.rows * channels);
  for (std::size_t t = 0; t < score.tracks.size(); ++t) {
    const Track& track = score.tracks[t];
    if (track.kind == Track::echo) continue;
    if (!section.parts[t]) {
      // Silent here: a note held over from the section before must not hang on.
      if (needs_release(score, track)) silence(grid, first[t], track.channels, 0);
      continue;
    }
    const Bars& bars = *section.parts[t];
    if (static_cast<int>(bars.size()) != section.bars)
      throw ScoreError(bars.empty() ? 0 : bars.front().line,
                       track.name + " has " + std::to_string(bars.size()) + " bars in section " + section.name +
                           " of " + std::to_string(section.bars));
    Lanes lanes = lay_phrase(score, track, bars);
    for (std::size_t c = 0; c < lanes.size(); ++c)
      for (int row = 0; row < grid.rows; ++row) grid.at(row, first[t] + static_cast<int>(c)) = lanes[c][row];
  }
  for (std::size_t t = 0; t < score.tracks.size(); ++t)
    if (score.tracks[t].kind == Track::echo) add_echo(score, score.tracks[t], first[score.tracks[t].source], first[t], grid);
  return grid;
}

// Cuts a section's rows into patterns of at most pattern_rows rows.
std::vector<Pattern> cut(const Pattern& grid, int pattern_rows) {
  std::vector<Pattern> pieces;
  for (int start = 0; start < grid.rows; start += pattern_rows) {
    Pattern p{std::min(pattern_rows, grid.rows - start), grid.channels, {}};
    auto begin = grid.cells.begin() + start * grid.channels;
    p.cells.assign(begin, begin + p.rows * grid.channels);
    pieces.push_back(std::move(p));
  }
  return pieces;
}

int pattern_index(Module& module, const Pattern& p) {
  auto found = std::find(module.patterns.begin(), module.patterns.end(), p);
  if (found != module.patterns.end()) return static_cast<int>(found - module.patterns.begin());
  module.patterns.push_back(p);
  return static_cast<int>(module.patterns.size()) - 1;
}

}  // namespace

Module lay_out(const Score& score) {
  Module module = score.head;
  std::vector<int> first = first_channels(score, module.pans);
  for (std::size_t i = 0; i < score.play.size(); ++i) {
    if (static_cast<int>(i) == score.loop) module.restart = static_cast<int>(module.order.size());
    const Section& section = score.sections[score.play[i]];
    Pattern grid = lay_section(score, section, first, module.channels());
    for (const Pattern& p : cut(grid, score.pattern_rows)) module.order.push_back(pattern_index(module, p));
  }
  return module;
}

}  // namespace compose
