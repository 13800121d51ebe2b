// Reads a score line by line into a Score.
#include "score_parser.h"

#include <cctype>
#include <cstdlib>

namespace compose {
namespace {

// Splits a line into words. A quoted string and a bracketed chord, suffixes and all, each
// stay one word; a '#' outside quotes starts a comment.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    // A '#' counts only where a word would begin: the loop below takes one inside a word as plain
    // text, so the sharp in "f#2" survives.
    if (c == '#') break;
    std::string word;
    if (c == '"') {
      std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) end = line.size();
      word = line.substr(i, end + 1 - i);
      i = end + 1;
    } else {
      int depth = 0;
      // Blanks end a word only at bracket depth 0, so "[c4 e4 g4]" and whatever is joined to its
      // closing bracket come out as a single word.
      while (i < line.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(line[i])))) {
        if (line[i] == '[') ++depth;
        if (line[i] == ']') --depth;
        word += line[i++];
      }
    }
    words.push_back(word);
  }
  return words;
}

std::string unquote(const std::string& word) {
  // The size check keeps a lone quote mark, which is both front and back, from being cut. Words
  // without quotes pass through, so a title or file of one word needs none.
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
  return word;
}

double to_number(int line, const std::string& text) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the whole word must be consumed: "12x"
  // fails. Empty text needs its own test, since there the end pointer already stands on the
  // terminator.
  if (text.empty() || *end != '\0') throw ScoreError(line, "not a number: " + text);
  return value;
}

int to_int(int line, const std::string& text) {
  double value = to_number(line, text);
  // Going to int and back must change nothing: "6" and "6.0" pass, "6.5" throws.
  if (value != static_cast<int>(value)) throw ScoreError(line, "not a whole number: " + text);
  return static_cast<int>(value);
}

// Splits "key=value"; a word without '=' is an error, since every option has a value.
std::pair<std::string, std::string> option(int line, const std::string& word) {
  // The split is at the first '=', so a later one stays in the value.
  std::size_t eq = word.find('=');
  if (eq == std::string::npos) throw ScoreError(line, "expected key=value, got " + word);
  return {word.substr(0, eq), word.substr(eq + 1)};
}

void set_instrument_option(Instrument& ins, int line, const std::string& key, const std::string& value) {
  // "home" takes a note name, so it alone skips the number check. The other keys are parsed before
  // the key itself is looked at, and those kept as int drop any fraction here instead of failing
  // as in to_int.
  double v = key == "home" ? 0 : to_number(line, value);
  if (key == "volume") ins.volume = static_cast<int>(v);
  else if (key == "duty") ins.duty = v;
  else if (key == "cycle") ins.cycle = static_cast<int>(v);
  else if (key == "harmonics") ins.harmonics = static_cast<int>(v);
  else if (key == "attack") ins.attack = v;
  else if (key == "decay") ins.decay = v;
  else if (key == "sustain") ins.sustain = v;
  else if (key == "release") ins.release = v;
  else if (key == "pitch") ins.pitch = v;
  else if (key == "sweep") ins.sweep = v;
  else if (key == "noise") ins.noise = v;
  else if (key == "length") ins.length = v;
  else if (key == "vibrato") ins.vibrato_depth = static_cast<int>(v);
  else if (key == "vibrato_rate") ins.vibrato_rate = static_cast<int>(v);
  else if (key == "vibrato_sweep") ins.vibrato_sweep = static_cast<int>(v);
  else if (key == "home") {
    ins.home = note_number(value);
    if (ins.home < 0) throw ScoreError(line, "not a note: " + value);
  } else {
    throw ScoreError(line, "unknown instrument option " + key);
  }
}

Wave wave_named(int line, const std::string& name) {
  static const std::pair<const char*, Wave> waves[] = {
      {"pulse", Wave::pulse}, {"triangle", Wave::triangle}, {"saw", Wave::saw}, {"noise", Wave::noise},
      {"kick", Wave::kick},   {"snare", Wave::snare},       {"hat", Wave::hat}};
  for (const auto& [text, wave] : waves)
    if (name == text) return wave;
  throw ScoreError(line, "unknown wave " + name);
}

// Keeps the state of reading: the score so far and the section being filled.
class Reader {
 public:
  Score score;

  void line(int number, const std::vector<std::string>& words) {
    line_ = number;
    const std::string& key = words[0];
    // Track lines are told by the colon and tested before the keywords, so a track may share a
    // keyword's name: "play:" adds bars, "play" sets the order. words[0] must exist; parse_score
    // passes no empty lines on.
    if (key.size() > 1 && key.back() == ':') return part(key.substr(0, key.size() - 1), words);
    if (key == "title") score.head.title = unquote(argument(words, 1));
    else if (key == "file") score.head.file = unquote(argument(words, 1));
    else if (key == "tempo") tempo_ = to_int(line_, argument(words, 1));
    else if (key == "speed") score.head.speed = to_int(line_, argument(words, 1));
    else if (key == "beat") score.rows_per_beat = to_int(line_, argument(words, 1));
    else if (key == "bar") score.beats_per_bar = to_int(line_, argument(words, 1));
    else if (key == "pattern") score.pattern_rows = to_int(line_, argument(words, 1));
    else if (key == "instrument") instrument(words);
    else if (key == "track") track(words);
    else if (key == "drum") drum(words);
    else if (key == "section") section(words);
    else if (key == "play") play(words);
    else if (key == "loop") loop(words);
    else throw ScoreError(line_, "unknown word " + key);
  }

  // Checks what can only be checked once everything is read.
  void finish() {
    // Ticks a minute: beats times rows a beat times ticks a row. A tracker tempo of T runs 24 * T
    // ticks a minute, hence the division. Tempo 125 with 4 rows and speed 6 gives 3000, so 125;
    // with speed 5 it gives 2500, which leaves a remainder of 4 and is refused rather than
    // rounded. This waits for the end because the three lines may come in any order.
    int per_minute = tempo_ * score.rows_per_beat * score.head.speed;
    if (per_minute % 24 != 0) throw ScoreError(line_, "tempo, beat and speed give no whole tracker tempo");
    score.head.tempo = per_minute / 24;
    if (score.head.tempo < 32 || score.head.tempo > 255) throw ScoreError(line_, "tracker tempo out of 32..255");
    if (score.head.file.empty()) throw ScoreError(line_, "no file named");
    if (score.play.empty()) throw ScoreError(line_, "nothing to play");
  }

 private:
  // The line being read, for error messages. In finish() it is still the last line that held any
  // words.
  int line_ = 0;
  // Beats a minute as the score writes them, kept apart from head.tempo, which gets the tracker
  // tempo in finish().
  int tempo_ = 125;

  const std::string& argument(const std::vector<std::string>& words, std::size_t i) {
    if (i >= words.size()) throw ScoreError(line_, words[0] + " needs more words");
    return words[i];
  }

  int instrument_index(const std::string& name) {
    // Names are looked up the moment they are used, so an instrument must stand above the tracks
    // and drums that name it. Instruments are only ever appended, so an index once handed out
    // stays right.
    for (std::size_t i = 0; i < score.head.instruments.size(); ++i)
      if (score.head.instruments[i].name == name) return static_cast<int>(i);
    throw ScoreError(line_, "no instrument " + name);
  }

  int track_index(const std::string& name) {
    for (std::size_t i = 0; i < score.tracks.size(); ++i)
      if (score.tracks[i].name == name) return static_cast<int>(i);
    throw ScoreError(line_, "no track " + name);
  }

  int section_index(const std::string& name) {
    for (std::size_t i = 0; i < score.sections.size(); ++i)
      if (score.sections[i].name == name) return static_cast<int>(i);
    throw ScoreError(line_, "no section " + name);
  }

  // instrument NAME WAVE key=value...
  void instrument(const std::vector<std::string>& words) {
    Instrument ins;
    ins.name = argument(words, 1);
    ins.wave = wave_named(line_, argument(words, 2));
    for (std::size_t i = 3; i < words.size(); ++i) {
      auto [key, value] = option(line_, words[i]);
      set_instrument_option(ins, line_, key, value);
    }
    score.head.instruments.push_back(ins);
  }

  // track NAME notes INSTRUMENT | steps | echo SOURCE, then key=value...
  void track(const std::vector<std::string>& words) {
    // Each section sizes its parts, and fresh_, by the number of tracks at that moment. A track
    // added later would have an index beyond the end of both.
    if (!score.sections.empty()) throw ScoreError(line_, "tracks come before the sections");
    Track t;
    t.name = argument(words, 1);
    const std::string& kind = argument(words, 2);
    std::size_t next = 3;
    if (kind == "notes") {
      t.kind = Track::notes;
      t.instrument = instrument_index(argument(words, next++));
    } else if (kind == "steps") {
      t.kind = Track::steps;
    } else if (kind == "echo") {
      t.kind = Track::echo;
      // The new track is not in the list yet, so an echo can name only a track above it, never
      // itself. Its channel count is copied here, after the source's own options have been
      // applied.
      t.source = track_index(argument(words, next++));
      t.channels = score.tracks[t.source].channels;
    } else {
      throw ScoreError(line_, "a track holds notes, steps or an echo, not " + kind);
    }
    for (std::size_t i = next; i < words.size(); ++i) track_option(t, words[i]);
    score.tracks.push_back(t);
  }

  void track_option(Track& t, const std::string& word) {
    auto [key, value] = option(line_, word);
    // The value is converted before the key is known, so every track option takes a whole number,
    // the on/off legato included.
    int v = to_int(line_, value);
    if (key == "pan") t.pan = v;
    else if (key == "channels" && t.kind == Track::notes) t.channels = v;
    else if (key == "legato" && t.kind == Track::notes) t.legato = v != 0;
    else if (key == "delay" && t.kind == Track::echo) t.delay = v;
    else if (key == "volume" && t.kind == Track::echo) t.percent = v;
    else throw ScoreError(line_, "unknown track option " + key);
  }

  // drum LETTER INSTRUMENT
  void drum(const std::vector<std::string>& words) {
    const std::string& letter = argument(words, 1);
    if (letter.size() != 1 || !std::islower(static_cast<unsigned char>(letter[0])))
      throw ScoreError(line_, "a drum letter is one small letter");
    score.drums[letter[0]] = instrument_index(argument(words, 2));
  }

  // section NAME BARS [like OTHER]
  void section(const std::vector<std::string>& words) {
    Section s;
    s.name = argument(words, 1);
    s.bars = to_int(line_, argument(words, 2));
    s.parts.resize(score.tracks.size());
    if (words.size() > 3) {
      if (words[3] != "like") throw ScoreError(line_, "expected like, got " + words[3]);
      // The copy has the right size because no track can be added once a section exists. The new
      // section is not stored yet, so "like" finds only earlier ones.
      s.parts = score.sections[section_index(argument(words, 4))].parts;
    }
    score.sections.push_back(s);
    // No track has had a line in the new section yet, so part() will start each one afresh.
    fresh_.assign(score.tracks.size(), true);
  }

  // TRACK: tokens... -- adds bars to the track in the current section; the first line for a
  // track in a section replaces what "like" copied.
  void part(const std::string& name, const std::vector<std::string>& words) {
    if (score.sections.empty()) throw ScoreError(line_, "bars outside a section");
    int t = track_index(name);
    if (score.tracks[t].kind == Track::echo) throw ScoreError(line_, "an echo has no bars of its own");
    auto& bars = score.sections.back().parts[t];
    // This also fills the optional for a track that was silent so far. fresh_ turns false only
    // after that, so the dereference below always finds bars.
    if (fresh_[t]) bars = Bars{};
    fresh_[t] = false;
    add_tokens(*bars, words);
  }

  // "{ a b }*3" stands for "a b a b a b": a riff written once.
  std::vector<std::string> expand_groups(const std::vector<std::string>& words) {
    std::vector<std::string> flat;
    std::size_t open = 0;
    bool in_group = false;
    // Word 0 is the track's name with its colon, not a token.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (w == "{") {
        if (in_group) throw ScoreError(line_, "groups do not nest");
        in_group = true;
        // Where the group starts in the flat list. For "x { a b }*3" this is 1; at the close flat
        // holds x a b, the group is a b, and two more copies give x a b a b a b.
        open = flat.size();
      } else if (w.rfind("}*", 0) == 0) {
        if (!in_group) throw ScoreError(line_, w + " closes no group");
        in_group = false;
        int times = to_int(line_, w.substr(2));
        // The group is copied out first, because inserting into flat may move its storage and
        // leave iterators into it dangling. Bar lines are ordinary words here, so a group may span
        // several bars.
        std::vector<std::string> group(flat.begin() + static_cast<long>(open), flat.end());
        for (int t = 1; t < times; ++t) flat.insert(flat.end(), group.begin(), group.end());
      } else {
        flat.push_back(w);
      }
    }
    if (in_group) throw ScoreError(line_, "group not closed with }*N");
    return flat;
  }

  // Bar lines split the tokens into bars; "%" repeats the bar before.
  void add_tokens(Bars& bars, const std::vector<std::string>& line_words) {
    std::vector<std::string> words = expand_groups(line_words);
    // Each bar carries the line it is written on; one made by "%" reports the line of the "%", not
    // that of the bar it repeats.
    Bar bar{line_, {}};
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "|") {
        bars.push_back(bar);
        bar.tokens.clear();
      } else if (words[i] == "%") {
        if (bars.empty()) throw ScoreError(line_, "% with no bar before it");
        // The bar before may come from an earlier line of the same track in this section. It
        // cannot be one copied by "like", since part() has cleared those by now. The tokens
        // replace whatever this bar has gathered.
        bar.tokens = bars.back().tokens;
      } else {
        bar.tokens.push_back(words[i]);
      }
    }
    // The last bar needs no closing "|", and a line that does end in one gets no extra empty bar.
    if (!bar.tokens.empty()) bars.push_back(bar);
  }

  void play(const std::vector<std::string>& words) {
    // Several play lines add up to one list. The sections named must already have been read.
    for (std::size_t i = 1; i < words.size(); ++i) score.play.push_back(section_index(words[i]));
  }

  // loop NAME: the first place in the play list where that section stands.
  void loop(const std::vector<std::string>& words) {
    int s = section_index(argument(words, 1));
    // The search covers the play list read so far, so loop has to follow play. Without a loop line
    // the index stays 0, the start of the song.
    for (std::size_t i = 0; i < score.play.size(); ++i)
      if (score.play[i] == s) { score.loop = static_cast<int>(i); return; }
    throw ScoreError(line_, "loop names a section that is not played");
  }

  // Per track: true until the current section has had a line for it.
  std::vector<bool> fresh_;
};

}  // namespace

int note_number(const std::string& name) {
  static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (name.size() < 2 || name[0] < 'a' || name[0] > 'g') return -1;
  int semitone = steps[name[0] - 'a'];
  std::size_t i = 1;
  // A 'b' after the letter is a flat only if something follows it.
  if (name[i] == '#') { ++semitone; ++i; }
  else if (name[i] == 'b' && i + 1 < name.size()) { --semitone; ++i; }
  // Exactly one octave digit must remain. For "c#" the length test fails first, so nothing is read
  // past the end.
  if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
  // Octave 4 starts at 60: "f#2" is 3 * 12 + 6 = 42 and "bb3" is 4 * 12 + 10 = 58. The lowest
  // name, "cb0", gives 11, so -1 can't be mistaken for a note.
  return (name[i] - '0' + 1) * 12 + semitone;
}

Score parse_score(const std::string& text) {
  Reader reader;
  int number = 0;
  std::size_t start = 0;
  // When no newline is left, end is the text's size and start moves one past it, which stops the
  // loop. Blank and comment lines are counted too, so the numbers match the file.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    auto words = split_words(text.substr(start, end - start));
    if (!words.empty()) reader.line(number, words);
    start = end + 1;
  }
  reader.finish();
  return reader.score;
}

}  // namespace compose
