// The S3M writer: a Module laid down as a Scream Tracker 3 module.
//
// The layout: a 96-byte header, the order list, pointers to instruments and patterns and a
// panning table, then the 80-byte instrument headers, the packed patterns and the sample data,
// each starting on a 16-byte boundary. S3M has no envelopes: the synthesiser bakes them into
// the samples, and a release becomes a volume slide (or a cut) written into the pattern.
#include "s3m_writer.h"

#include "bytes.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace compose {
namespace {

// Scream Tracker 3.20, the tracker whose files these are modelled on: libopenmpt then plays
// them by ST3's own rules, which are well known and stable. It believes the claim only when the
// rest of the header looks like ST3's: an ultra-click value ST3.20 writes itself (a zero makes
// it an old ModPlug save, played by other rules), and sample headers with the "GUS address"
// that ST3 leaves in them (all zero reads as an unknown tracker).
constexpr unsigned tracker_version = 0x1320;
constexpr unsigned ultra_click = 16;
constexpr unsigned note_cut = 254;
constexpr int pattern_rows = 64;        // every S3M pattern has as many
constexpr unsigned effect_break = 3;    // C: pattern break
constexpr unsigned effect_slide = 4;    // D: volume slide
constexpr unsigned effect_vibrato = 8;  // H: vibrato

unsigned channel_setting(const Module& m, int channel) {
  // 0..7 are the left channels, 8..15 the right ones; each number may be used once.
  int left = 0, right = 8;
  for (int c = 0; c < channel; ++c) (m.pans[c] < 0 ? left : right)++;
  int setting = m.pans[channel] < 0 ? left : right;
  if (setting > (m.pans[channel] < 0 ? 7 : 15)) throw std::runtime_error("too many channels on one side for S3M");
  return static_cast<unsigned>(setting);
}

std::size_t header(Bytes& out, const Module& m) {
  if (m.channels() > 16) throw std::runtime_error("S3M holds at most 16 sample channels");
  std::size_t orders = (m.order.size() + 1) / 2 * 2;  // ST3 wants an even count
  out.text(m.title, 28);
  out.u8(0x1A);
  out.u8(0x10);
  out.zeros(2);
  out.u16(static_cast<unsigned>(orders));
  out.u16(static_cast<unsigned>(m.instruments.size()));
  out.u16(static_cast<unsigned>(m.patterns.size()));
  out.u16(0);
  out.u16(tracker_version);
  out.u16(2);  // unsigned samples, as ST3 stores them
  out.text("SCRM", 4);
  out.u8(64);
  out.u8(m.speed);
  out.u8(m.tempo);
  out.u8(0x80 | 48);  // stereo, ST3's usual mixing volume
  out.u8(ultra_click);
  out.u8(0xFC);       // a panning table follows the pointers
  out.zeros(8);
  out.u16(0);
  for (int c = 0; c < 32; ++c) out.u8(c < m.channels() ? channel_setting(m, c) : 0xFF);
  return orders;
}

// The instrument sounding on each channel as each pattern begins, found by walking the order:
// a release needs to know whose note it ends. The walk goes round twice, since the song goes
// on from its start after its end and a note may hang over. A pattern played in several
// places takes the first instrument it finds on each channel.
std::vector<std::vector<int>> entry_instruments(const Module& m) {
  std::vector<std::vector<int>> entry(m.patterns.size(), std::vector<int>(m.channels(), -1));
  std::vector<int> sounding(m.channels(), -1);
  for (int round = 0; round < 2; ++round)
    for (int index : m.order) {
      const Pattern& p = m.patterns[index];
      for (int c = 0; c < m.channels(); ++c)
        if (entry[index][c] < 0) entry[index][c] = sounding[c];
      for (int row = 0; row < p.rows; ++row)
        for (int c = 0; c < p.channels; ++c)
          if (p.at(row, c).kind == Cell::note) sounding[c] = p.at(row, c).instrument;
    }
  return entry;
}

// One S3M cell; 255 means no note, -1 no volume, 0 no command.
struct Entry {
  unsigned note = 255;
  unsigned instrument = 0;
  int volume = -1;
  unsigned command = 0;
  unsigned param = 0;
};

Entry entry_of(const Module& m, const Cell& c) {
  Entry e;
  if (c.kind == Cell::note) {
    if (c.pitch < 12 || c.pitch > 107) throw std::runtime_error("note out of S3M's range");
    e.note = static_cast<unsigned>((c.pitch / 12 - 1) << 4 | c.pitch % 12);  // octave, semitone
    e.instrument = static_cast<unsigned>(c.instrument) + 1;
    if (c.volume >= 0) e.volume = std::min(c.volume, 64);
  }
  if (c.vibrato) {
    e.command = effect_vibrato;
    e.param = static_cast<unsigned>(m.vibrato_param());
  }
  return e;
}

// Ends the note sounding at `row` the way its instrument wants: a slide down to silence over
// its release time, finished before the pattern ends (a shared pattern cannot count on the
// next one), or a plain cut for a sound that has no release.
void release(const Module& m, const Pattern& p, int channel, int row, int instrument, int volume,
             std::vector<Entry>& out) {
  const Instrument& ins = m.instruments[instrument];
  Entry& first = out[row * p.channels + channel];
  if (ins.release <= 0 || m.speed < 2) {
    first.note = note_cut;
    return;
  }
  int ticks = m.speed - 1;  // ST3 slides on every tick but the first of a row
  int per_tick = static_cast<int>(std::ceil(volume * m.tick_seconds() / ins.release));
  int rows_left = p.rows - row;
  per_tick = std::max(per_tick, (volume + ticks * rows_left - 1) / (ticks * rows_left));
  per_tick = std::clamp(per_tick, 1, 14);  // D0F would be a fine slide
  int rows = (volume + per_tick * ticks - 1) / (per_tick * ticks);
  for (int r = row; r < row + rows && r < p.rows; ++r) {
    Entry& e = out[r * p.channels + channel];
    if (r > row && (p.at(r, channel).kind != Cell::empty || e.command)) break;
    e.command = effect_slide;
    e.param = static_cast<unsigned>(per_tick);  // D0y: down by y a tick
  }
}

std::vector<Entry> entries(const Module& m, const Pattern& p, const std::vector<int>& entry) {
  if (p.rows < 1 || p.rows > pattern_rows) throw std::runtime_error("S3M patterns have 1 to 64 rows");
  std::vector<Entry> out;
  for (const Cell& c : p.cells) out.push_back(entry_of(m, c));
  for (int c = 0; c < p.channels; ++c) {
    int instrument = entry[c];
    int volume = 64;  // not known from an earlier pattern: assume the loudest
    for (int row = 0; row < p.rows; ++row) {
      const Cell& cell = p.at(row, c);
      if (cell.kind == Cell::note) {
        instrument = cell.instrument;
        volume = cell.volume >= 0 ? cell.volume : m.instruments[instrument].volume;
      } else if (cell.kind == Cell::release && instrument >= 0) {
        release(m, p, c, row, instrument, volume, out);
        instrument = -1;
      }
    }
  }
  // A shorter pattern ends with a break on its last row, on a channel free for it, and the
  // song goes on with the next pattern of the order.
  if (p.rows < pattern_rows) {
    Entry* free = nullptr;
    for (int c = p.channels - 1; c >= 0; --c)
      if (!out[(p.rows - 1) * p.channels + c].command) free = &out[(p.rows - 1) * p.channels + c];
    if (!free) throw std::runtime_error("no channel free for the break that ends a short S3M pattern");
    free->command = effect_break;
    free->param = 0;
  }
  return out;
}

// A pattern: its size, then per row the entries that hold anything, then a zero; the rows
// after those of a shorter pattern are empty.
void pattern(Bytes& out, const Pattern& p, const std::vector<Entry>& cells) {
  std::size_t start = out.size();
  out.u16(0);
  for (int row = 0; row < pattern_rows; ++row) {
    if (row >= p.rows) {
      out.u8(0);
      continue;
    }
    for (int c = 0; c < p.channels; ++c) {
      const Entry& e = cells[row * p.channels + c];
      unsigned what = (e.note != 255 ? 0x20 : 0) | (e.volume >= 0 ? 0x40 : 0) | (e.command ? 0x80 : 0);
      if (!what) continue;
      out.u8(what | static_cast<unsigned>(c));
      if (what & 0x20) { out.u8(e.note); out.u8(e.instrument); }
      if (what & 0x40) out.u8(static_cast<unsigned>(e.volume));
      if (what & 0x80) { out.u8(e.command); out.u8(e.param); }
    }
    out.u8(0);
  }
  out.put16(start, static_cast<unsigned>(out.size() - start));
}

// The 80-byte sample header; the data pointer is patched once the data's place is known.
void sample_header(Bytes& out, const Instrument& ins, const Sample& s) {
  out.u8(1);
  out.text("", 12);
  out.zeros(3);
  out.u32(static_cast<std::uint32_t>(s.data.size()));
  out.u32(s.loop_length ? s.loop_start : 0);
  out.u32(s.loop_length ? s.loop_start + s.loop_length : 0);
  out.u8(static_cast<unsigned>(std::clamp(ins.volume, 0, 64)));
  out.u8(0);
  out.u8(0);
  out.u8(s.loop_length ? 1 : 0);
  out.u32(static_cast<std::uint32_t>(std::lround(s.rate)));
  out.zeros(4);
  out.u16(1);  // the "GUS address" ST3 writes when it plays through a Sound Blaster
  out.zeros(6);
  out.text(ins.name, 28);
  out.text("SCRS", 4);
}

void pointer(Bytes& out, std::size_t at) { out.put16(at, static_cast<unsigned>(out.size() / 16)); }

}  // namespace

std::vector<std::uint8_t> write_s3m(const Module& m) {
  // S3M stores no restart position: its songs always go round from the start.
  if (m.restart != 0) throw std::runtime_error("an S3M song can only loop to its start");
  Bytes out;
  std::size_t orders = header(out, m);
  for (std::size_t i = 0; i < orders; ++i) out.u8(i < m.order.size() ? static_cast<unsigned>(m.order[i]) : 255);
  std::size_t instrument_pointers = out.size();
  out.zeros(2 * m.instruments.size());
  std::size_t pattern_pointers = out.size();
  out.zeros(2 * m.patterns.size());
  for (int c = 0; c < 32; ++c) {
    int pan = c < m.channels() ? m.pans[c] : 0;
    out.u8(c < m.channels() ? 0x20 | static_cast<unsigned>(std::lround((pan + 100) * 15 / 200.0)) : 0);
  }

  std::vector<Sample> samples;
  std::vector<std::size_t> data_pointers;
  for (std::size_t i = 0; i < m.instruments.size(); ++i) {
    out.align16();
    pointer(out, instrument_pointers + 2 * i);
    samples.push_back(bake_envelope(m.instruments[i], synthesise(m.instruments[i])));
    data_pointers.push_back(out.size() + 0x0D);
    sample_header(out, m.instruments[i], samples.back());
  }
  auto entry = entry_instruments(m);
  for (std::size_t i = 0; i < m.patterns.size(); ++i) {
    out.align16();
    pointer(out, pattern_pointers + 2 * i);
    pattern(out, m.patterns[i], entries(m, m.patterns[i], entry[i]));
  }
  for (std::size_t i = 0; i < samples.size(); ++i) {
    out.align16();
    std::size_t paragraph = out.size() / 16;  // three bytes: the high byte first, then the low word
    out.data[data_pointers[i]] = static_cast<std::uint8_t>(paragraph >> 16);
    out.put16(data_pointers[i] + 1, static_cast<unsigned>(paragraph & 0xFFFF));
    for (std::int8_t v : to_8bit(samples[i].data)) out.u8(static_cast<std::uint8_t>(v) ^ 0x80);
  }
  return out.data;
}

}  // namespace compose
