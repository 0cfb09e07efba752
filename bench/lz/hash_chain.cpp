#include "bench/lz/hash_chain.h"

#include <algorithm>
#include <cstring>

namespace zan::lz::bench {

namespace {

constexpr int kRing = 4096;
constexpr int kLongest = 18;
constexpr int kShortest = 3;
constexpr int kStart = kRing - kLongest;  // where the decoder's ring starts writing
constexpr int kReach = kRing - kLongest;  // the oldest byte a reference may name, back from here
constexpr int kHashBits = 15;

inline unsigned Hash(const std::uint8_t* p) {
  return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & ((1U << kHashBits) - 1);
}

}  // namespace

std::vector<std::uint8_t> HashChainEncode(const std::vector<std::uint8_t>& input) {
  // The input behind the ring's zero bytes, so that a position in the buffer is its ring
  // position modulo 4096, and two spare bytes so that hashing the last positions stays inside.
  std::vector<std::uint8_t> text(kStart + input.size() + 2, 0);
  std::copy(input.begin(), input.end(), text.begin() + kStart);
  const std::size_t end = kStart + input.size();

  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1);
  std::vector<std::int64_t> previous(kRing, -1);
  const auto enter = [&](std::size_t at) {
    const unsigned h = Hash(&text[at]);
    previous[at % kRing] = head[h];
    head[h] = static_cast<std::int64_t>(at);
  };
  // The zero strings in front of the start can be referenced, as the decoder's ring holds them.
  for (std::size_t at = kStart - kLongest; at < kStart; ++at) {
    enter(at);
  }

  std::vector<std::uint8_t> out;
  out.reserve(input.size() + input.size() / 8 + 16);
  std::size_t flag_at = 0;
  int items = 8;
  std::size_t at = kStart;
  while (at < end) {
    if (items == 8) {
      flag_at = out.size();
      out.push_back(0);
      items = 0;
    }
    const std::size_t limit = std::min<std::size_t>(kLongest, end - at);
    std::size_t best_length = 0;
    std::size_t best_at = 0;
    const std::int64_t oldest = static_cast<std::int64_t>(at) - kReach;
    for (std::int64_t candidate = head[Hash(&text[at])]; candidate >= 0 && candidate >= oldest;
         candidate = previous[static_cast<std::size_t>(candidate) % kRing]) {
      const std::uint8_t* a = &text[static_cast<std::size_t>(candidate)];
      const std::uint8_t* b = &text[at];
      std::size_t length = 0;
      while (length < limit && a[length] == b[length]) {
        ++length;
      }
      if (length > best_length) {
        best_length = length;
        best_at = static_cast<std::size_t>(candidate);
        if (length == limit) {
          break;
        }
      }
    }
    std::size_t step = 1;
    if (best_length < kShortest) {
      out[flag_at] = static_cast<std::uint8_t>(out[flag_at] | 1U << items);
      out.push_back(text[at]);
    } else {
      const std::size_t ring = best_at % kRing;
      out.push_back(static_cast<std::uint8_t>(ring));
      out.push_back(static_cast<std::uint8_t>((ring >> 4 & 0xF0) | (best_length - kShortest)));
      step = best_length;
    }
    ++items;
    for (std::size_t k = 0; k < step; ++k) {
      enter(at + k);
    }
    at += step;
  }
  if (!input.empty() && items == 8) {
    out.push_back(0);  // a lone flag byte after a multiple of eight items, as the member writer
  }
  return out;
}

}  // namespace zan::lz::bench
