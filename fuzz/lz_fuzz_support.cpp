/*
 * Gives the fuzz targets two routes over the same bytes: a self-contained decoding loop, and the
 * library's engine run with memory in place of files. The engine pulls input through a reader hook
 * and pushes output through a writer hook; both work on locals of the calling helper, so one call
 * shares nothing with the next.
 */
#include "fuzz/lz_fuzz_support.h"

#include <algorithm>
#include <cstring>

#include "lz/engine.h"

namespace zan::fuzz {

Bytes ReferenceDecode(const std::uint8_t* stream, std::size_t size) {
  std::uint8_t ring[4096] = {};
  unsigned r = 4078;
  Bytes out;
  std::size_t at = 0;
  while (at < size) {
    const unsigned flags = stream[at++];
    for (int bit = 0; bit < 8; ++bit) {
      if (at >= size) {
        return out;
      }
      const std::uint8_t c = stream[at++];
      if ((flags >> bit & 1U) != 0) {
        ring[r] = c;
        r = (r + 1) % 4096;
        out.push_back(c);
        continue;
      }
      if (at >= size) {
        return out;
      }
      const std::uint8_t b2 = stream[at++];
      // The high nibble of b2 becomes bits 8 to 11: c = 0x34 and b2 = 0x12 give position 0x134 and
      // length 5.
      const unsigned position = c | (b2 & 0xF0U) << 4;
      const unsigned length = (b2 & 0x0FU) + 3;
      // Copying singly lets a reference read bytes it has just written: after a first literal at
      // 4078, position 4078 with length 3 repeats that literal three times.
      for (unsigned k = 0; k < length; ++k) {
        const std::uint8_t b = ring[(position + k) % 4096];
        ring[r] = b;
        r = (r + 1) % 4096;
        out.push_back(b);
      }
    }
  }
  return out;
}

// Never returns 0, which would make the reader report no bytes while input remains.
std::size_t ChunkFor(std::uint8_t selector) {
  if (selector < 128) {
    return std::size_t{selector} + 1;
  }
  return std::size_t{selector - 127U} * 250;
}

namespace {

void ConnectToMemory(lz::LZEngine& engine, const std::uint8_t* input, std::size_t size,
                     std::size_t chunk, std::size_t& position, Bytes& output,
                     std::vector<std::int32_t>* block_counts) {
  engine.BlockReader = [input, size, chunk, &position](std::uint8_t* buffer) {
    // Capped by what is left, so position cannot pass size, and further calls return 0.
    const std::size_t n = std::min({size - position, chunk, std::size_t{lz::kBlockSize}});
    if (n != 0) {
      std::memcpy(buffer, input + position, n);
    }
    position += n;
    return static_cast<std::int32_t>(n);
  };
  engine.BlockWriter = [&output, block_counts](const std::uint8_t* buffer, std::int32_t count) {
    output.insert(output.end(), buffer, buffer + count);
    if (block_counts != nullptr) {
      block_counts->push_back(count);
    }
    return count;
  };
}

}  // namespace

Bytes DecodeInMemory(const std::uint8_t* stream, std::size_t size, std::size_t chunk,
                     std::vector<std::int32_t>* block_counts) {
  lz::LZEngine engine;
  Bytes output;
  std::size_t position = 0;
  ConnectToMemory(engine, stream, size, chunk, position, output, block_counts);
  engine.StartCoding();
  lz::LZDecode(engine);
  // Position counts bytes handed to the engine, so this proves that all input was fetched, not
  // that each byte produced output.
  ZAN_FUZZ_CHECK(position == size, "the decoder stopped before the end of its input");
  return output;
}

Bytes EncodeInMemory(const std::uint8_t* data, std::size_t size, std::size_t chunk,
                     void (*loop)(lz::LZEngine&)) {
  lz::LZEngine engine;
  Bytes output;
  std::size_t position = 0;
  ConnectToMemory(engine, data, size, chunk, position, output, nullptr);
  engine.StartCoding();
  loop(engine);
  ZAN_FUZZ_CHECK(position == size, "the encoder stopped before the end of its input");
  return output;
}

}  // namespace zan::fuzz
