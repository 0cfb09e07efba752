// LZ helpers of the fuzz targets: the decoding loop written as plainly as it can be, one byte
// at a time over a 4096-byte ring, and the library's engine driven through memory.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lz/engine.h"

namespace zan::fuzz {

// The plain decoder: flag bytes read from the lowest bit up, a set bit a literal, a clear one a
// reference of two bytes (ring position: low byte and high nibble; length: low nibble + 3). The
// ring starts all zero with the write position at 4078. An item cut short by the end adds
// nothing.
Bytes ReferenceDecode(const std::uint8_t* stream, std::size_t size);

// The size of the pieces a block reader hands over, chosen by one input byte: small pieces
// (1 to 128 bytes) put the group boundaries at every place, large ones (250 to 32000 bytes)
// let the decoder run its fast path across them.
std::size_t ChunkFor(std::uint8_t selector);

// The engine's coding loops on bytes in memory. block_counts receives every count the block
// writer was given.
Bytes DecodeInMemory(const std::uint8_t* stream, std::size_t size, std::size_t chunk,
                     std::vector<std::int32_t>* block_counts);
// Encodes with the library's encoding loop, or with another.
Bytes EncodeInMemory(const std::uint8_t* data, std::size_t size, std::size_t chunk,
                     void (*loop)(lz::LZEngine&) = lz::LZEncode);

}  // namespace zan::fuzz
