// The XM writer: a Module laid down as a FastTracker 2 extended module.
//
// The layout: a 336-byte header with the order table, the packed patterns, then each
// instrument with its envelope, one sample header and the delta-coded sample data.
#include "xm_writer.h"

#include "bytes.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace compose {
namespace {

constexpr unsigned key_off = 97;

// XM keeps panning in the sample, so an instrument played on channels panned apart becomes one
// XM instrument per panning. The key is (score instrument, pan).
using Voice = std::pair<int, int>;

std::vector<Voice> voices_of(const Module& m) {
  std::vector<Voice> voices;
  for (const Pattern& p : m.patterns)
    for (int row = 0; row < p.rows; ++row)
      for (int c = 0; c < p.channels; ++c) {
        const Cell& cell = p.at(row, c);
        Voice v{cell.instrument, m.pans[c]};
        if (cell.kind == Cell::note && std::find(voices.begin(), voices.end(), v) == voices.end()) voices.push_back(v);
      }
  return voices;
}

// FastTracker wants an even number of channels; a spare one stays silent.
int xm_channels(const Module& m) { return (m.channels() + 1) / 2 * 2; }

void header(Bytes& out, const Module& m, std::size_t instruments) {
  if (m.order.size() > 256 || m.patterns.size() > 256) throw std::runtime_error("too many patterns for XM");
  out.text("Extended Module: ", 17);
  out.text(m.title, 20);
  out.u8(0x1A);
  // A tracker name of our own. libopenmpt tells trackers apart by this field: a file that says
  // "FastTracker v2.00" without FT2's other fingerprints is taken for an old ModPlug save and
  // played with ModPlug's quirks, while an unknown name gets the plain XM rules.
  out.text("exile compose", 20);
  out.u16(0x0104);
  out.u32(276);
  out.u16(static_cast<unsigned>(m.order.size()));
  out.u16(m.restart);
  out.u16(xm_channels(m));
  out.u16(static_cast<unsigned>(m.patterns.size()));
  out.u16(static_cast<unsigned>(instruments));
  out.u16(1);  // linear frequencies: every semitone the same size, as the synthesiser assumes
  out.u16(m.speed);
  out.u16(m.tempo);
  for (int i = 0; i < 256; ++i) out.u8(i < static_cast<int>(m.order.size()) ? m.order[i] : 0);
}

// One cell in XM's packed form: a mask byte with bit 7 set says which fields follow.
void cell(Bytes& out, const Module& m, const std::vector<Voice>& voices, const Cell& c, int channel) {
  unsigned mask = 0x80, note = 0, ins = 0, vol = 0;
  if (c.kind == Cell::note) {
    if (c.pitch < 12 || c.pitch > 107) throw std::runtime_error("note out of XM's range");
    note = static_cast<unsigned>(c.pitch - 11);  // XM's note 1 is C-0, MIDI 12
    auto v = std::find(voices.begin(), voices.end(), Voice{c.instrument, m.pans[channel]});
    ins = static_cast<unsigned>(v - voices.begin()) + 1;
    mask |= 0x03;
    if (c.volume >= 0) { vol = 0x10 + static_cast<unsigned>(std::min(c.volume, 64)); mask |= 0x04; }
  } else if (c.kind == Cell::release) {
    note = key_off;
    mask |= 0x01;
  }
  if (c.vibrato) mask |= 0x18;
  out.u8(mask);
  if (mask & 0x01) out.u8(note);
  if (mask & 0x02) out.u8(ins);
  if (mask & 0x04) out.u8(vol);
  if (mask & 0x08) out.u8(4);  // 4xy: vibrato
  if (mask & 0x10) out.u8(m.vibrato_param());
}

void pattern(Bytes& out, const Module& m, const std::vector<Voice>& voices, const Pattern& p) {
  Bytes packed;
  static const Cell silence;
  for (int row = 0; row < p.rows; ++row)
    for (int c = 0; c < xm_channels(m); ++c) cell(packed, m, voices, c < p.channels ? p.at(row, c) : silence, c);
  if (packed.size() > 0xFFFF) throw std::runtime_error("pattern too large for XM");
  out.u32(9);
  out.u8(0);
  out.u16(p.rows);
  out.u16(static_cast<unsigned>(packed.size()));
  out.append(packed.data);
}

// Attack to full, decay to the sustain level where a held note rests, and after the key-off
// the release to silence. Points are in ticks.
void volume_envelope(Bytes& out, const Module& m, const Instrument& ins) {
  double tick = m.tick_seconds();
  double times[] = {0, ins.attack, ins.attack + ins.decay, ins.attack + ins.decay + ins.release};
  int levels[] = {ins.attack > 0 ? 0 : 64, 64, static_cast<int>(std::lround(ins.sustain * 64)), 0};
  int last = -1;
  for (int i = 0; i < 4; ++i) {
    int x = std::max(last + 1, static_cast<int>(std::lround(times[i] / tick)));
    out.u16(x);
    out.u16(levels[i]);
    last = x;
  }
  out.zeros(48 - 16);
}

// Relative note and finetune that make the sample play at `rate` for XM's C-4.
std::pair<int, int> tuning(double rate) {
  double semitones = 12 * std::log2(rate / 8363.0);
  int relative = static_cast<int>(std::lround(semitones));
  int finetune = static_cast<int>(std::lround((semitones - relative) * 128));
  return {relative, std::clamp(finetune, -128, 127)};
}

void sample_header(Bytes& out, const Instrument& ins, const Sample& s, int pan) {
  auto [relative, finetune] = tuning(s.rate);
  out.u32(static_cast<std::uint32_t>(s.data.size()));
  out.u32(s.loop_length ? s.loop_start : 0);
  out.u32(s.loop_length);
  out.u8(static_cast<unsigned>(std::clamp(ins.volume, 0, 64)));
  out.u8(static_cast<std::uint8_t>(finetune));
  out.u8(s.loop_length ? 1 : 0);  // forward loop, 8-bit
  out.u8(static_cast<unsigned>(std::clamp(128 + pan * 127 / 100, 0, 255)));
  out.u8(static_cast<std::uint8_t>(relative));
  out.u8(0);
  out.text(ins.name, 22);
}

void instrument(Bytes& out, const Module& m, const Instrument& ins, int pan) {
  bool shaped = !is_drum(ins.wave);
  std::size_t start = out.size();
  out.u32(263);
  out.text(ins.name, 22);
  out.u8(0);
  out.u16(1);
  out.u32(40);
  out.zeros(96);  // every key plays the one sample
  if (shaped) volume_envelope(out, m, ins);
  else out.zeros(48);
  out.zeros(48);  // no panning envelope
  out.u8(shaped ? 4 : 0);
  out.u8(0);
  out.u8(shaped ? 2 : 0);  // sustain on the third point
  out.zeros(5);
  out.u8(shaped ? 3 : 0);  // envelope on, with sustain
  out.u8(0);
  out.u8(0);  // auto-vibrato: sine
  out.u8(ins.vibrato_sweep);
  out.u8(ins.vibrato_depth);
  out.u8(ins.vibrato_rate);
  out.u16(0);  // no fade-out: the envelope's release brings the note to silence
  out.zeros(263 - (out.size() - start));
  Sample s = synthesise(ins);
  sample_header(out, ins, s, pan);
  std::int8_t previous = 0;
  for (std::int8_t v : to_8bit(s.data)) {
    out.u8(static_cast<std::uint8_t>(v - previous));  // XM stores the difference to the sample before
    previous = v;
  }
}

}  // namespace

std::vector<std::uint8_t> write_xm(const Module& m) {
  std::vector<Voice> voices = voices_of(m);
  Bytes out;
  header(out, m, voices.size());
  for (const Pattern& p : m.patterns) pattern(out, m, voices, p);
  for (const auto& [ins, pan] : voices) instrument(out, m, m.instruments[ins], pan);
  return out.data;
}

}  // namespace compose
