// The decoding loop. Items come in groups of a flag byte and up to eight items; a literal is one
// byte, a reference two bytes naming an absolute ring position and a length of 3 to 18. The
// copy of a reference runs one byte at a time through the ring, so a reference that reaches the
// positions being written repeats the bytes just written.
//
// The ring is kept as the 4096 bytes of output in front of the write position: the ring block
// serves as a window of 4096 bytes of history (all zero at the start, as the ring is) followed
// by the block being written. Ring position p, seen from the write position r, lies
// (r - p) mod 4096 bytes back, or 4096 when p is r itself; a literal is then one store and a
// reference a copy from the same window. When the block is full it goes to the block writer
// and its last 4096 bytes become the history of the next one.
//
// Where a whole group is in the input buffer and its largest output fits in the block, the
// group is decoded without any bound checks; everywhere else every byte is fetched and put out
// singly, with the block reader and writer called exactly where a byte-at-a-time decoder would
// call them.
//
// A bound on the output (a member's UncompressedSize) is kept as a stop position in the block:
// the fast path runs only where a whole group cannot reach it, and the single-byte path checks
// each byte against it.

#include <algorithm>
#include <cstring>
#include <string>

#include "lz/engine.h"

namespace zan::lz {

namespace {

constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr int kGroupItems = 8;
constexpr int kGroupMaxInput = 1 + kGroupItems * 2;
constexpr int kGroupMaxOutput = kGroupItems * kMaxMatch;
constexpr int kHistory = kRingSize;
constexpr int kWindowEnd = kHistory + kBlockSize;
static_assert(kWindowEnd + kMaxMatch <= kRingBlockSize, "the window fits in the ring block");

// The stream would put out a byte beyond the bound: what came before it is written, the rest is
// refused. Kept out of the loop.
[[noreturn]] __attribute__((noinline, cold)) void RefuseOverflow(LZEngine& engine,
                                                                 const std::uint8_t* block,
                                                                 const std::uint8_t* o) {
  engine.BlockWriter(block, static_cast<std::int32_t>(o - block));
  throw EQuarnLZError("Damaged member: its stream expands to more than the " +
                      std::to_string(engine.OutLimit) + " bytes its header gives");
}

}  // namespace

void LZDecode(LZEngine& engine) {
  std::uint8_t* const window = engine.Text();  // the first 4096 bytes are zero
  std::uint8_t* const block = window + kHistory;
  std::uint8_t* const block_end = window + kWindowEnd;
  std::uint8_t* const in = engine.InBuffer();
  std::int32_t in_pos = engine.InPos;
  std::int32_t in_fill = engine.InFill;
  std::uint8_t* o = block;
  // The ring's write position is (o - window + base) mod 4096: 4078 at the start.
  std::uint32_t base = static_cast<std::uint32_t>(kRingStart - kHistory);
  // Where the bound falls in the current block, if it does; nullptr when it lies beyond.
  std::int64_t room = engine.OutLimit;  // bytes still allowed from the block's start
  std::uint8_t* stop = nullptr;
  std::uint8_t* fast_end = block_end;
  const auto place_stop = [&] {
    stop = room >= 0 && room < kBlockSize ? block + room : nullptr;
    fast_end = stop != nullptr ? stop : block_end;
  };
  place_stop();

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
    if (o == block_end) {
      engine.BlockWriter(block, kBlockSize);
      std::memcpy(window, block_end - kHistory, kHistory);
      o = block;
      base += kBlockSize;
      if (room >= 0) {
        room -= kBlockSize;
        place_stop();
      }
    }
  };
  // How far back ring position p lies from the write position: 1 to 4096.
  const auto distance = [&](std::uint32_t p) -> std::ptrdiff_t {
    const std::uint32_t d = (static_cast<std::uint32_t>(o - window) + base - p) & kRingMask;
    return d == 0 ? kRingSize : d;
  };

  for (;;) {
    if (in_fill - in_pos >= kGroupMaxInput && fast_end - o >= kGroupMaxOutput) {
      const std::uint8_t* src = in + in_pos;
      std::uint32_t flags = *src++;
      if (flags == 0xFF) {
        std::memcpy(o, src, kGroupItems);
        o += kGroupItems;
        src += kGroupItems;
      } else {
        for (int i = 0; i < kGroupItems; ++i, flags >>= 1) {
          if ((flags & 1U) != 0) {
            *o++ = *src++;
            continue;
          }
          const std::uint32_t b1 = src[0];
          const std::uint32_t b2 = src[1];
          src += 2;
          const std::ptrdiff_t length = (b2 & 0x0FU) + kMinMatch;
          const std::ptrdiff_t back = distance(b1 | (b2 & 0xF0U) << 4);
          const std::uint8_t* from = o - back;
          if (back >= kMaxMatch) {
            // Source and destination do not meet: copy the longest length at once; what lies
            // beyond this reference is written again before anything reads it.
            std::memcpy(o, from, kMaxMatch);
          } else {
            for (std::ptrdiff_t k = 0; k < length; ++k) {
              o[k] = from[k];
            }
          }
          o += length;
        }
      }
      in_pos = static_cast<std::int32_t>(src - in);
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
        if (o == stop) {
          RefuseOverflow(engine, block, o);
        }
        *o++ = c;
        flush_if_full();
      } else {
        std::uint8_t b2;
        if (!fetch(b2)) {
          ended = true;  // the incomplete reference adds nothing
        } else {
          const std::ptrdiff_t back = distance(c | (b2 & 0xF0U) << 4);
          const std::uint32_t length = (b2 & 0x0FU) + kMinMatch;
          for (std::uint32_t k = 0; k < length; ++k) {
            if (o == stop) {
              RefuseOverflow(engine, block, o);
            }
            *o = *(o - back);
            ++o;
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
  engine.BlockWriter(block, static_cast<std::int32_t>(o - block));
}

}  // namespace zan::lz
