// The little language of the bars, turned into cells on rows.
//
// Every bar must fill exactly one bar of rows; "|" ends a bar, "%" repeats the bar before,
// "{ ... }*N" repeats a group of tokens N times.
//   notes:  c4:4  -- a note and its length in rows (the length carries on to later tokens)
//           [a3 c4 e4]:16 -- a chord, one note per channel of the track
//           r:4  -- rest (the sounding notes are released);  _:4  -- hold the notes on
//           suffixes: '  short (released after half its length), ~  vibrato, v40  volume
//   steps:  k...h...s...h... -- one letter per row, a drum from the drum table; a capital
//           plays the drum at full volume, a small letter softer; '.' is nothing.
#include "phrase.h"

#include "score_parser.h"

#include <cctype>
#include <cstdlib>

namespace compose {
namespace {

// What one note token says, before it is put on rows.
struct Token {
  enum Kind { sound, rest, hold };
  Kind kind = sound;
  std::vector<int> pitches;
  int length = 0;
  int volume = -1;
  bool staccato = false;
  bool vibrato = false;
};

std::vector<int> read_pitches(int line, const std::string& head) {
  std::string inner = head;
  if (head.front() == '[') inner = head.substr(1, head.size() - 2);
  std::vector<int> pitches;
  std::size_t i = 0;
  while (i < inner.size()) {
    std::size_t end = inner.find(' ', i);
    if (end == std::string::npos) end = inner.size();
    std::string name = inner.substr(i, end - i);
    if (!name.empty()) {
      int n = note_number(name);
      if (n < 0) throw ScoreError(line, "not a note: " + name);
      pitches.push_back(n);
    }
    i = end + 1;
  }
  return pitches;
}

// Reads the suffixes after the note or chord: ":length", "'", "~", "vNN".
void read_suffixes(int line, const std::string& text, Token& t) {
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\'') { t.staccato = true; continue; }
    if (c == '~') { t.vibrato = true; continue; }
    if (c != ':' && c != 'v') throw ScoreError(line, "unexpected '" + std::string(1, c) + "' in a note");
    std::size_t start = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (start == i) throw ScoreError(line, "a number must follow '" + std::string(1, c) + "'");
    int n = std::atoi(text.substr(start, i - start).c_str());
    if (c == ':') t.length = n;
    else t.volume = n;
  }
}

Token read_token(int line, const std::string& text, int last_length) {
  Token t;
  // Note names never hold ':', '\'', '~' or 'v', so the first of them ends the head.
  std::size_t head_end = text.front() == '[' ? text.find(']') : text.find_first_of(":'~v");
  if (text.front() == '[') {
    if (head_end == std::string::npos) throw ScoreError(line, "unclosed chord " + text);
    ++head_end;
  }
  if (head_end == std::string::npos) head_end = text.size();
  std::string head = text.substr(0, head_end);
  if (head == "r") t.kind = Token::rest;
  else if (head == "_") t.kind = Token::hold;
  else t.pitches = read_pitches(line, head);
  if (t.kind == Token::sound && t.pitches.empty()) throw ScoreError(line, "no note in " + text);
  read_suffixes(line, text.substr(head_end), t);
  if (t.length == 0) t.length = last_length;
  return t;
}

class NoteLayer {
 public:
  // A drum played from a notes track (a tuned timpani, say) rings out on its own: releasing it
  // would cut it short, since it has no envelope to release through.
  NoteLayer(const Track& track, bool rings, int rows)
      : track_(track), rings_(rings), lanes_(track.channels, std::vector<Cell>(rows)), held_(track.channels, -1) {}

  void put(int line, const Token& t, int row) {
    if (t.kind == Token::hold) {
      // The wobble of a held note goes on too, or it would stop halfway through.
      if (last_vibrato_) vibrate(row, row + t.length);
    } else if (t.kind == Token::rest) {
      if (sounding_) release(row);
      last_vibrato_ = false;
    } else {
      play(line, t, row);
    }
  }

  Lanes take() { return std::move(lanes_); }

 private:
  const Track& track_;
  bool rings_;
  Lanes lanes_;
  std::vector<int> held_;  // per channel the pitch sounding, -1 for none or not known
  bool sounding_ = true;  // a section may begin while the one before still sounds
  bool last_vibrato_ = false;

  void play(int line, const Token& t, int row) {
    if (static_cast<int>(t.pitches.size()) > track_.channels)
      throw ScoreError(line, "more notes than the track " + track_.name + " has channels");
    for (int c = 0; c < track_.channels; ++c) {
      Cell& cell = lanes_[c][row];
      if (c >= static_cast<int>(t.pitches.size())) {
        if (!rings_) cell.kind = Cell::release;
        held_[c] = -1;
      } else if (!(track_.legato && held_[c] == t.pitches[c])) {
        cell = Cell{Cell::note, t.pitches[c], track_.instrument, t.volume, false};
        held_[c] = t.pitches[c];
      }
    }
    sounding_ = true;
    last_vibrato_ = t.vibrato;
    if (t.vibrato) vibrate(row + std::max(1, t.length / 4), row + t.length);
    if (t.staccato) release(row + std::max(1, t.length / 2));
  }

  void release(int row) {
    if (rings_ || row >= static_cast<int>(lanes_[0].size())) return;
    for (auto& lane : lanes_)
      if (lane[row].kind == Cell::empty) lane[row].kind = Cell::release;
    held_.assign(held_.size(), -1);
    sounding_ = false;
  }

  void vibrate(int from, int to) {
    for (auto& lane : lanes_)
      for (int r = from; r < to && r < static_cast<int>(lane.size()); ++r) lane[r].vibrato = true;
  }
};

Lanes lay_notes(const Score& score, const Track& track, const Bars& bars) {
  bool rings = is_drum(score.head.instruments[track.instrument].wave);
  NoteLayer layer(track, rings, static_cast<int>(bars.size()) * score.rows_per_bar());
  int row = 0;
  int length = score.rows_per_beat;
  for (const Bar& bar : bars) {
    int end = row + score.rows_per_bar();
    for (const std::string& text : bar.tokens) {
      Token t = read_token(bar.line, text, length);
      if (row + t.length > end) throw ScoreError(bar.line, "bar of " + track.name + " too long at " + text);
      layer.put(bar.line, t, row);
      row += t.length;
      length = t.length;
    }
    if (row != end) throw ScoreError(bar.line, "bar of " + track.name + " too short");
  }
  return layer.take();
}

Cell drum_cell(const Score& score, int line, char c) {
  auto found = score.drums.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (found == score.drums.end()) throw ScoreError(line, "no drum " + std::string(1, c));
  int volume = score.head.instruments[found->second].volume;
  // A small letter is a softer stroke, which gives the patterns their accents.
  if (std::islower(static_cast<unsigned char>(c))) volume = volume * 3 / 5;
  return Cell{Cell::note, 60, found->second, volume, false};
}

Lanes lay_steps(const Score& score, const Track& track, const Bars& bars) {
  Lanes lanes(1, std::vector<Cell>(bars.size() * score.rows_per_bar()));
  int row = 0;
  for (const Bar& bar : bars) {
    int end = row + score.rows_per_bar();
    for (const std::string& text : bar.tokens)
      for (char c : text) {
        if (row >= end) throw ScoreError(bar.line, "bar of " + track.name + " too long");
        if (c != '.') lanes[0][row] = drum_cell(score, bar.line, c);
        ++row;
      }
    if (row != end) throw ScoreError(bar.line, "bar of " + track.name + " too short");
  }
  return lanes;
}

}  // namespace

Lanes lay_phrase(const Score& score, const Track& track, const Bars& bars) {
  if (track.kind == Track::steps) return lay_steps(score, track, bars);
  return lay_notes(score, track, bars);
}

}  // namespace compose
