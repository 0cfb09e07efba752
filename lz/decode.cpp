// The decoding loop. Items come in groups of a flag byte and up to eight items; a literal is one
// byte, a reference two bytes naming an absolute ring position and a length of 3 to 18. The
// copy of a reference runs one byte at a time through the ring, so a reference that reaches the
// positions being written repeats the bytes just written.
//
// Where a whole group is in the input buffer and its largest output fits in the output buffer,
// the group is decoded without any bound checks; everywhere else every byte is fetched and put
// out singly, with the block reader and writer called exactly where a byte-at-a-time decoder
// would call them.

#include <algorithm>
#include <cstring>

#include "lz/engine.h"

namespace zan::lz {

namespace {

constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr int kGroupItems = 8;
constexpr int kGroupMaxInput = 1 + kGroupItems * 2;
constexpr int kGroupMaxOutput = kGroupItems * kMaxMatch;

// Copies one reference into the ring and to dst, byte by byte, and returns the new ring
// position.
inline std::uint32_t CopyReference(std::uint8_t* ring, std::uint32_t r, std::uint32_t p,
                                   std::uint32_t length, std::uint8_t* dst) {
  if (p + length <= kRingSize && r + length <= kRingSize && (r <= p || r >= p + length)) {
    // Neither range wraps and the copy does not read what it writes: one block move.
    std::memcpy(dst, ring + p, length);
    std::memcpy(ring + r, dst, length);
    return (r + length) & kRingMask;
  }
  for (std::uint32_t k = 0; k < length; ++k) {
    const std::uint8_t c = ring[(p + k) & kRingMask];
    ring[r] = c;
    r = (r + 1) & kRingMask;
    dst[k] = c;
  }
  return r;
}

}  // namespace

void LZDecode(LZEngine& engine) {
  std::uint8_t* const ring = engine.Text();
  std::uint8_t* const in = engine.InBuffer();
  std::uint8_t* const out = engine.OutBuffer();
  std::int32_t in_pos = engine.InPos;
  std::int32_t in_fill = engine.InFill;
  std::int32_t out_pos = engine.OutPos;
  std::uint32_t r = kRingStart;

  // Fetches one byte; false at the end of the input.
  const auto fetch = [&](std::uint8_t& c) {
    if (in_pos >= in_fill) {
      const std::int32_t count = engine.BlockReader(in);
      if (count <= 0) {
        return false;
      }
      in_fill = std::min(count, kBlockSize);
      in_pos = 0;
    }
    c = in[in_pos++];
    return true;
  };
  const auto flush_if_full = [&] {
    if (out_pos == kBlockSize) {
      engine.BlockWriter(out, kBlockSize);
      out_pos = 0;
    }
  };

  for (;;) {
    if (in_fill - in_pos >= kGroupMaxInput && out_pos <= kBlockSize - kGroupMaxOutput) {
      const std::uint8_t* src = in + in_pos;
      std::uint8_t* dst = out + out_pos;
      std::uint32_t flags = *src++;
      for (int i = 0; i < kGroupItems; ++i, flags >>= 1) {
        if ((flags & 1U) != 0) {
          const std::uint8_t c = *src++;
          ring[r] = c;
          r = (r + 1) & kRingMask;
          *dst++ = c;
        } else {
          const std::uint32_t b1 = src[0];
          const std::uint32_t b2 = src[1];
          src += 2;
          const std::uint32_t length = (b2 & 0x0FU) + kMinMatch;
          r = CopyReference(ring, r, b1 | ((b2 & 0xF0U) << 4), length, dst);
          dst += length;
        }
      }
      in_pos = static_cast<std::int32_t>(src - in);
      out_pos = static_cast<std::int32_t>(dst - out);
      flush_if_full();
      continue;
    }

    std::uint8_t flag_byte;
    if (!fetch(flag_byte)) {
      break;
    }
    std::uint32_t flags = flag_byte;
    bool ended = false;
    for (int i = 0; i < kGroupItems && !ended; ++i, flags >>= 1) {
      std::uint8_t c;
      if (!fetch(c)) {
        ended = true;
      } else if ((flags & 1U) != 0) {
        ring[r] = c;
        r = (r + 1) & kRingMask;
        out[out_pos++] = c;
        flush_if_full();
      } else {
        std::uint8_t b2;
        if (!fetch(b2)) {
          ended = true;  // the incomplete reference adds nothing
        } else {
          const std::uint32_t p = c | ((b2 & 0xF0U) << 4);
          const std::uint32_t length = (b2 & 0x0FU) + kMinMatch;
          for (std::uint32_t k = 0; k < length; ++k) {
            const std::uint8_t b = ring[(p + k) & kRingMask];
            ring[r] = b;
            r = (r + 1) & kRingMask;
            out[out_pos++] = b;
            flush_if_full();
          }
        }
      }
    }
    if (ended) {
      break;
    }
  }

  engine.InPos = in_pos;
  engine.InFill = in_fill;
  engine.OutPos = 0;
  engine.BlockWriter(out, out_pos);
}

}  // namespace zan::lz
