// Writes the fixture songs in the XM layout: header, one pattern, one instrument with one sample.
#include "xm_fixture.h"

#include <fstream>

namespace fixture {
namespace {

constexpr int rows = 8;         // at speed 3 and 125 BPM: 60 ms a row, 480 ms a loop
constexpr int channels = 2;     // the second stays empty
constexpr int period = 32;      // samples in one cycle of the wave
constexpr int left_pan = 0x30;  // so that a mono mix differs from the song as composed

struct writer {
  std::vector<std::uint8_t> bytes;
  void u8(int v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void u16(int v) {
    u8(v & 0xFF);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    u16(static_cast<int>(v >> 16));
  }
  void text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : 0);
  }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
};

std::vector<int> one_cycle(wave shape) {
  std::vector<int> v;
  for (int i = 0; i < period; ++i)
    v.push_back(shape == wave::saw ? -64 + 4 * i : (i < period / 2 ? 48 : -48));
  return v;
}

}  // namespace

std::vector<std::uint8_t> xm(const tune& t) {
  writer w;
  w.text("Extended Module: ", 17);
  w.text("exile test tune", 20);
  w.u8(0x1A);
  w.text("exile tests", 20);
  w.u16(0x0104);
  w.u32(276);  // header size, counted from here
  w.u16(1);    // song length in orders
  w.u16(0);    // restart position
  w.u16(channels);
  w.u16(1);      // patterns
  w.u16(1);      // instruments
  w.u16(1);      // linear frequency table
  w.u16(3);      // speed (ticks a row)
  w.u16(125);    // BPM
  w.zeros(256);  // order table: pattern 0

  // The pattern, packed: a full cell (note, instrument, volume 64, no effect) where a note
  // starts, otherwise an empty cell.
  writer cells;
  for (int row = 0; row < rows; ++row) {
    const int note = row == 0 ? t.first_note : row == rows / 2 ? t.second_note : 0;
    if (note != 0) {
      for (int field : {note, 1, 0x50, 0, 0}) cells.u8(field);
    } else {
      cells.u8(0x80);
    }
    cells.u8(0x80);  // the empty second channel
  }
  w.u32(9);
  w.u8(0);
  w.u16(rows);
  w.u16(static_cast<int>(cells.bytes.size()));
  w.bytes.insert(w.bytes.end(), cells.bytes.begin(), cells.bytes.end());

  // The instrument: every note on sample 0, no envelopes, no fadeout.
  const std::size_t instrument_start = w.bytes.size();
  w.u32(263);
  w.text("wave", 22);
  w.u8(0);
  w.u16(1);                          // samples
  w.u32(40);                         // sample header size
  w.zeros(96);                       // note-to-sample map
  w.zeros(48 + 48 + 2 + 6 + 2 + 4);  // envelopes, their counts, points and flags; vibrato
  w.u16(0);                          // fadeout
  w.zeros(263 - (w.bytes.size() - instrument_start));

  const std::vector<int> cycle = one_cycle(t.shape);
  w.u32(period);   // length
  w.u32(0);        // loop start
  w.u32(period);   // loop length
  w.u8(64);        // volume
  w.u8(0);         // finetune
  w.u8(1);         // forward loop, 8-bit
  w.u8(left_pan);  // panning
  w.u8(0);         // relative note
  w.u8(0);         // reserved: not a compressed sample
  w.text("cycle", 22);
  int previous = 0;
  for (int v : cycle) {  // delta encoded
    w.u8((v - previous) & 0xFF);
    previous = v;
  }
  return w.bytes;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace fixture
