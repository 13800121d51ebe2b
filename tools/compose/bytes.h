// A growing little-endian byte buffer, the common ground of the two module writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compose {

class Bytes {
 public:
  std::vector<std::uint8_t> data;

  std::size_t size() const { return data.size(); }
  void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) { u8(v & 0xFF); u8(v >> 8); }
  void u32(std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void zeros(std::size_t n) { data.insert(data.end(), n, 0); }
  void append(const std::vector<std::uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }

  // A fixed-width text field, cut or padded with `fill`.
  void text(const std::string& s, std::size_t width, std::uint8_t fill = 0) {
    for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : fill);
  }

  // Overwrites a field written earlier, once its value is known (sizes, file offsets).
  void put16(std::size_t at, unsigned v) {
    data[at] = static_cast<std::uint8_t>(v & 0xFF);
    data[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void put32(std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }

  // S3M keeps its parts on 16-byte boundaries, since its pointers count paragraphs.
  void align16() { zeros((16 - data.size() % 16) % 16); }
};

}  // namespace compose
