// The icon's file formats: PNG (with a deflate of its own) and ICO, which holds PNGs.
#pragma once

#include <cstdint>
#include <vector>

namespace icon {

using Bytes = std::vector<std::uint8_t>;

// A square picture of straight (not premultiplied) RGBA pixels, row by row from the top.
struct Picture {
  int size = 0;
  Bytes rgba;
};

// zlib's format of deflate: fixed Huffman codes over greedy LZ77 matches. The same bytes in
// always give the same bytes out, whatever library the machine has.
Bytes zlib_compress(const Bytes& data);

Bytes png(const Picture& picture);

// A Windows icon holding each picture as a PNG, smallest first.
Bytes ico(const std::vector<Picture>& pictures);

}  // namespace icon
