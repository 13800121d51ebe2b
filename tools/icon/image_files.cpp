// PNG and ICO files of the icon's pictures, with the deflate they need written out here.
#include "image_files.h"

#include <algorithm>
#include <array>

namespace icon {

namespace {

// Most significant byte first, the order PNG uses for lengths and checksums and zlib for its
// trailer. The ICO directory takes the opposite order, from le16 and le32.
void be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

// The CRC that closes a PNG chunk, taken a byte at a time. The table holds the result of eight
// shift steps for every byte value, is built on the first call and then kept. Starting from all
// ones makes leading zero bytes count, and the final inversion is part of the standard.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Two running sums, a of the bytes and b of the successive values of a. Reducing both at each step
// keeps them below 65521, so each fits its 16-bit half of the result. The single byte 0x61 gives a
// = 98 and b = 98, hence 0x00620062.
std::uint32_t adler32(const Bytes& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// Deflate's bits go out least significant first; its Huffman codes most significant first.
class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) put((code >> i) & 1);
  }
  // Pads a part-filled byte with zero bits. With no bits waiting it adds nothing, so calling it on
  // a byte boundary is harmless.
  void flush() {
    if (used_) out_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }

 private:
  void put(std::uint32_t bit) {
    current_ = static_cast<std::uint8_t>(current_ | bit << used_);
    if (++used_ == 8) flush();
  }
  Bytes& out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of deflate (RFC 1951, 3.2.6).
void literal_or_length(BitWriter& w, unsigned symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + symbol - 280, 8);
}

constexpr std::array<unsigned, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                               15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<unsigned, 30> distance_base{1,    2,    3,    4,    5,    7,     9,    13,
                                                 17,   25,   33,   49,   65,   97,    129,  193,
                                                 257,  385,  513,  769,  1025, 1537,  2049, 3073,
                                                 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 24577 plus 8191, or the searches have no right
// entry. Each takes the largest base that fits and sends the rest as extra bits. Length 20 becomes
// symbol 269 (base 19) and 1 in two bits; distance 100 becomes code 13 (base 97) and 3 in five
// bits.
void match(BitWriter& w, unsigned length, unsigned distance) {
  // Searching from the top gives 258 its own symbol without extra bits, rather than base 227 plus
  // 31.
  unsigned l = 28;
  while (length_base[l] > length) --l;
  literal_or_length(w, 257 + l);
  w.bits(length - length_base[l], length_extra[l]);
  unsigned d = 29;
  while (distance_base[d] > distance) --d;
  w.code(d, 5);
  w.bits(distance - distance_base[d], distance_extra[d]);
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

Bytes zlib_compress(const Bytes& data) {
  constexpr std::size_t window = 32768, min_match = 3, max_match = 258, max_chain = 128;
  constexpr std::size_t hash_size = 1 << 15;
  Bytes out{0x78, 0x01};
  BitWriter w(out);
  w.bits(1, 1);  // the final block
  w.bits(1, 2);  // with the fixed codes
  // head holds the latest position for each hash and previous links a position to the one before
  // it with the same hash; -1 ends a chain. Following them visits candidates from nearest to
  // farthest.
  std::vector<std::int64_t> head(hash_size, -1), previous(data.size(), -1);
  auto hash = [&](std::size_t i) {
    return (data[i] * 506832829u ^ data[i + 1] * 2654435761u ^ data[i + 2] * 40503u) % hash_size;
  };
  auto remember = [&](std::size_t i) {
    // The hash reads three bytes, so the last two positions are never entered.
    if (i + min_match > data.size()) return;
    std::size_t h = hash(i);
    previous[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t best = 0, best_distance = 0;
    if (i + min_match <= data.size()) {
      std::size_t limit = std::min(max_match, data.size() - i), chain = 0;
      // Every j in the chain was remembered earlier and lies before i, so the unsigned difference
      // cannot wrap. The chain limit bounds the work on repetitive data.
      for (std::int64_t j = head[hash(i)]; j >= 0 && i - j <= window && chain < max_chain;
           j = previous[j], ++chain) {
        // The match may run past i into the bytes it is itself producing, which deflate allows.
        // Ten equal bytes become one literal and a match of length 9 at distance 1.
        std::size_t n = 0;
        while (n < limit && data[j + n] == data[i + n]) ++n;
        // Strictly greater, so among equal lengths the nearest wins, which never needs more
        // distance bits.
        if (n > best) {
          best = n;
          best_distance = i - j;
          if (n == limit) break;
        }
      }
    }
    // Different triples can share a hash, so a candidate may match fewer than three bytes; those
    // go out as literals.
    if (best >= min_match) {
      match(w, static_cast<unsigned>(best), static_cast<unsigned>(best_distance));
      // Positions inside the match are entered too, so that later matches can start there.
      for (std::size_t k = 0; k < best; ++k) remember(i + k);
      i += best;
    } else {
      literal_or_length(w, data[i]);
      remember(i);
      ++i;
    }
  }
  literal_or_length(w, 256);  // the end of the block
  // The checksum must begin on a whole byte, and the last bits reach out only here.
  w.flush();
  be32(out, adler32(data));
  return out;
}

Bytes png(const Picture& picture) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  be32(header, static_cast<std::uint32_t>(picture.size));
  be32(header, static_cast<std::uint32_t>(picture.size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits a channel, RGBA, no interlace
  chunk(out, "IHDR", header);
  // A 16-pixel picture gives 16 rows of 1 + 64 bytes, 1040 in all.
  Bytes rows;  // each row after its filter byte, 0: stored as it is
  std::size_t stride = static_cast<std::size_t>(picture.size) * 4;
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.size); ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), picture.rgba.begin() + y * stride, picture.rgba.begin() + (y + 1) * stride);
  }
  chunk(out, "IDAT", zlib_compress(rows));
  chunk(out, "IEND", {});
  return out;
}

Bytes ico(const std::vector<Picture>& pictures) {
  Bytes out;
  le16(out, 0);  // reserved
  le16(out, 1);  // an icon, not a cursor
  le16(out, static_cast<unsigned>(pictures.size()));
  std::vector<Bytes> files;
  for (const Picture& p : pictures) files.push_back(png(p));
  // The picture data starts after the 6-byte header and a 16-byte entry for each picture: six
  // pictures put the first at 102. The files are appended below in the same order, which keeps
  // these offsets true.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * pictures.size());
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    int size = pictures[i].size;
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<std::uint8_t>(size >= 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    le16(out, 1);   // colour planes
    le16(out, 32);  // bits a pixel
    le32(out, static_cast<std::uint32_t>(files[i].size()));
    le32(out, offset);
    offset += static_cast<std::uint32_t>(files[i].size());
  }
  for (const Bytes& f : files) out.insert(out.end(), f.begin(), f.end());
  return out;
}

}  // namespace icon
