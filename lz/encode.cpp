// The encoding loop: LZSS over the 4096-byte ring. The strings that start at the ring positions
// behind the write position form the dictionary; a string's key is the 18 bytes starting at its
// position. The stream this loop writes is the one of a binary search tree kept over those keys,
// one tree per first byte: entering the key at the write position walks the tree from its root
// and takes, of the nodes met with the longest common prefix, the first one; a node whose key
// equals the new one in all 18 bytes is replaced by the new, younger position; a node with two
// children leaves the tree by handing its place to its predecessor.
//
// Walking that tree is slow: keys that arrive in sort order, as the lines of an Intel HEX text
// do, grow it into long paths. The tree is never built here. Each key carries a rank, the time
// at which its place in the tree was made: a new key gets the next time, a key that replaces an
// equal one or a predecessor that takes a leaving node's place gets that node's time. The tree
// then is the one in which every node is older than the nodes below it, so
// - the first node met with the longest common prefix is the oldest of the keys that share that
//   prefix with the new key, and
// - a leaving node has a left child when its predecessor is younger than itself, and a right
//   child when its successor is.
// What remains to be found are the neighbours of a key in sort order. The keys are kept in one
// list in sort order; a bitmap tells which groups of keys with the same first two bytes hold
// any, and each group knows its first and last key. A new key's place is walked to from keys
// known to lie close to it: the neighbours of the previous key, one byte further on (the key
// at p + 1 compares with the new key as the key at p compared with the previous one), or a key
// entered not long ago with the same first 8 or 4 bytes. Leaving takes no search at all: a
// key's neighbours are its links. And the oldest of the keys that share the longest prefix is
// looked for only where a reference goes out, not at every position.
//
// Before the first item the strings at the 18 positions in front of the start (4060 to 4077,
// zero bytes followed by the start of the input) are entered, so that a run of zeros or a
// prefix of the input can already be referenced there.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "lz/engine.h"

namespace zan::lz {

namespace {

constexpr int kThreshold = kMinMatch - 1;

// Bytes 2 to 17 of a key as one number, byte 2 the highest: numbers compare as the bytes do.
__extension__ typedef unsigned __int128 Tail;

inline Tail TailOf(const std::uint8_t* key) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
  std::uint64_t high;
  std::uint64_t low;
  std::memcpy(&high, key + 2, 8);
  std::memcpy(&low, key + 10, 8);
  return static_cast<Tail>(__builtin_bswap64(high)) << 64 | __builtin_bswap64(low);
}

// How many leading bytes two tails share, 0 to 16.
inline int SharedBytes(Tail a, Tail b) {
  const Tail x = a ^ b;
  const auto high = static_cast<std::uint64_t>(x >> 64);
  if (high != 0) {
    return __builtin_clzll(high) / 8;
  }
  const auto low = static_cast<std::uint64_t>(x);
  return low != 0 ? 8 + __builtin_clzll(low) / 8 : 16;
}

class Dictionary {
 public:
  explicit Dictionary(const std::uint8_t* text) : text_(text) {
    next_[kEnd] = prev_[kEnd] = kEnd;
    group_[kEnd] = -1;
    std::fill(&recent_[0][0], &recent_[0][0] + 2 * (1 << kRecentBits), kNone);
  }

  int match_length = 0;

  // Enters the string at r and leaves the length of the longest match in match_length (below 3
  // when there is none worth a reference); MatchPosition() tells where it is.
  void Insert(int r) {
    const std::uint8_t* key = text_ + r;
    const int g = GroupOf(r);
    const Tail tail = TailOf(key);
    group_[r] = g;
    match_length = 0;
    const bool follows = last_ == ((r - 1) & (kRingSize - 1));
    last_ = r;
    pending_ = false;
    if ((present_[g >> 6] >> (g & 63) & 1) == 0) {
      // The first key of its group: after the nearest group below that holds keys.
      const int below = GroupBelow(g);
      Link(r, below < 0 ? kEnd : tail_[below]);
      head_[g] = tail_[g] = static_cast<std::int16_t>(r);
      present_[g >> 6] |= std::uint64_t{1} << (g & 63);
      summary_[g >> 12] |= std::uint64_t{1} << ((g >> 6) & 63);
      time_[r] = ++clock_;
      hint_below_ = hint_above_ = kEnd;
      Remember(r, key);
      return;
    }
    // The key's place in its group. The neighbours of the previous key, one byte further on,
    // are a key below and a key above this one when they shared three bytes or more with it,
    // that key was the one at r - 1 and they are still in the dictionary. (Chosen without branches:
    // whether they are is hard to foretell.)
    int below = OnlyIf(follows & (time_[hint_below_] != 0), hint_below_);
    int above = OnlyIf(follows & (time_[hint_above_] != 0), hint_above_);
    if (below == kNone && above == kNone) {
      // A key entered not long ago that begins with the same 8 or 4 bytes: every key between
      // it and this one begins with them too, so the walk stays short.
      for (int level = 0; level < 2 && below == kNone && above == kNone; ++level) {
        const int p = recent_[level][PrefixHash(key, level)];
        if (p != kNone && time_[p] != 0 && SamePrefix(text_ + p, key, level)) {
          (TailOf(text_ + p) < tail ? below : above) = p;
        }
      }
    }
    // Walk from both ends at once to the first key that is not below this one: up from the key
    // behind the one below (or from the group's first key) and down from the key above (or from
    // the key behind the group). One walk for every case keeps the branches few.
    int x = below != kNone ? next_[below] : head_[g];
    int y = above != kNone ? above : next_[tail_[g]];
    int at;
    for (;;) {
      if (x == y || !(TailOf(text_ + x) < tail)) {
        at = x;
        break;
      }
      x = next_[x];
      if (x == y) {
        at = y;
        break;
      }
      const int before_y = prev_[y];
      if (TailOf(text_ + before_y) < tail) {
        at = y;
        break;
      }
      y = before_y;
    }
    // at: the first key of the group not below this one, or the first key past the group.
    const bool at_in_group = group_[at] == g;
    const Tail at_tail = at_in_group ? TailOf(text_ + at) : 0;
    if (at_in_group && at_tail == tail) {
      // r takes the place of the equal key.
      match_position_ = at;
      match_length = kMaxMatch;
      time_[r] = time_[at];
      time_[at] = 0;
      Replace(at, r, g);
      const int before = prev_[r];
      const int after = next_[r];
      hint_below_ =
          NextIf(group_[before] == g && ThirdByteAlike(tail, TailOf(text_ + before)), before);
      hint_above_ =
          NextIf(group_[after] == g && ThirdByteAlike(tail, TailOf(text_ + after)), after);
      Remember(r, key);
      return;
    }
    const int before = prev_[at];
    const bool before_in_group = group_[before] == g;
    // How many bytes of the tail each neighbour shares, -1 when it is of another group.
    const int shared_before = before_in_group ? SharedBytes(tail, TailOf(text_ + before)) : -1;
    const int shared_at = at_in_group ? SharedBytes(tail, at_tail) : -1;
    const int shared = std::max(shared_before, shared_at);  // one of them is of the group
    match_length = 2 + shared;
    // The match's position is looked for only when it is asked for, around r's place.
    pending_ = match_length >= kMinMatch;
    pending_shared_ = shared;
    Link(r, before);
    if (!before_in_group) {
      head_[g] = static_cast<std::int16_t>(r);
    }
    if (!at_in_group) {
      tail_[g] = static_cast<std::int16_t>(r);
    }
    time_[r] = ++clock_;
    hint_below_ = NextIf(shared_before > 0, before);
    hint_above_ = NextIf(shared_at > 0, at);
    Remember(r, key);
  }

  // The position of the match Insert found: of the keys that share match_length bytes with the
  // key entered last, the oldest. They lie around its place in the order, which has not changed
  // since.
  int MatchPosition() {
    if (pending_) {
      pending_ = false;
      const int drop = 128 - 8 * pending_shared_;
      const Tail tail = TailOf(text_ + last_);
      const int g = group_[last_];
      std::uint64_t oldest = std::numeric_limits<std::uint64_t>::max();
      for (int p = prev_[last_]; group_[p] == g && ((TailOf(text_ + p) ^ tail) >> drop) == 0;
           p = prev_[p]) {
        if (time_[p] < oldest) {
          oldest = time_[p];
          match_position_ = p;
        }
      }
      for (int p = next_[last_]; group_[p] == g && ((TailOf(text_ + p) ^ tail) >> drop) == 0;
           p = next_[p]) {
        if (time_[p] < oldest) {
          oldest = time_[p];
          match_position_ = p;
        }
      }
    }
    return match_position_;
  }

  // Removes the string at p, if it is in the dictionary.
  void Delete(int p) {
    const std::uint64_t time = time_[p];
    if (time == 0) {
      return;
    }
    const int before = prev_[p];
    const int after = next_[p];
    const int g = group_[p];
    const int before_group = group_[before];
    const int after_group = group_[after];
    const std::uint64_t before_time = time_[before];
    // Two children (the list's own node is in no group and has time 0): the predecessor takes
    // the place.
    const bool two_children = ((before_group >> 8) == (g >> 8)) & ((after_group >> 8) == (g >> 8)) &
                              (before_time > time) & (time_[after] > time);
    time_[before] = before_time ^ ((before_time ^ time) & (std::uint64_t{0} - two_children));
    time_[p] = 0;
    const bool before_in_group = before_group == g;
    const bool after_in_group = after_group == g;
    if (!(before_in_group & after_in_group)) {  // p was the group's first key, or its last
      if (after_in_group) {
        head_[g] = static_cast<std::int16_t>(after);
      } else if (before_in_group) {
        tail_[g] = static_cast<std::int16_t>(before);
      } else {
        present_[g >> 6] &= ~(std::uint64_t{1} << (g & 63));
        if (present_[g >> 6] == 0) {
          summary_[g >> 12] &= ~(std::uint64_t{1} << ((g >> 6) & 63));
        }
      }
    }
    next_[before] = static_cast<std::int16_t>(after);
    prev_[after] = static_cast<std::int16_t>(before);
  }

 private:
  // The list's own node: before the first key and after the last.
  static constexpr int kEnd = kRingSize;
  static constexpr int kNone = -1;

  int GroupOf(int p) const { return text_[p] << 8 | text_[p + 1]; }

  // p when the condition holds, else kNone.
  static int OnlyIf(bool holds, int p) { return p | (static_cast<int>(holds) - 1); }

  // The position after p when the condition holds, else kEnd (whose time is 0).
  static int NextIf(bool holds, int p) {
    return holds ? (p + 1) & (kRingSize - 1) : static_cast<int>(kEnd);
  }

  // Whether two tails begin with the same byte (the key's third).
  static bool ThirdByteAlike(Tail a, Tail b) {
    return static_cast<std::uint64_t>((a ^ b) >> 120) == 0;
  }

  static constexpr int kPrefix[2] = {8, 4};
  static constexpr int kRecentBits = 12;

  static int PrefixHash(const std::uint8_t* key, int level) {
    std::uint64_t word;
    std::memcpy(&word, key, 8);
    if (kPrefix[level] == 4) {
      word &= 0xFFFFFFFFU;
    }
    return static_cast<int>((word * 0x9E3779B97F4A7C15ULL) >> (64 - kRecentBits));
  }

  // Whether two keys begin with the same 8 (level 0) or 4 (level 1) bytes.
  static bool SamePrefix(const std::uint8_t* a, const std::uint8_t* b, int level) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const std::uint64_t differ = x ^ y;
    return (level == 0 ? differ : differ & 0xFFFFFFFFU) == 0;
  }

  void Remember(int r, const std::uint8_t* key) {
    recent_[0][PrefixHash(key, 0)] = static_cast<std::int16_t>(r);
    recent_[1][PrefixHash(key, 1)] = static_cast<std::int16_t>(r);
  }

  // Puts r into the list behind p.
  void Link(int r, int p) {
    const int after = next_[p];
    next_[r] = static_cast<std::int16_t>(after);
    prev_[r] = static_cast<std::int16_t>(p);
    next_[p] = static_cast<std::int16_t>(r);
    prev_[after] = static_cast<std::int16_t>(r);
  }

  // r takes p's place in the list and in its group.
  void Replace(int p, int r, int g) {
    const int before = prev_[p];
    const int after = next_[p];
    next_[r] = static_cast<std::int16_t>(after);
    prev_[r] = static_cast<std::int16_t>(before);
    next_[before] = static_cast<std::int16_t>(r);
    prev_[after] = static_cast<std::int16_t>(r);
    if (head_[g] == p) {
      head_[g] = static_cast<std::int16_t>(r);
    }
    if (tail_[g] == p) {
      tail_[g] = static_cast<std::int16_t>(r);
    }
  }

  // The nearest group below g that holds keys, or -1.
  int GroupBelow(int g) const {
    int word = g >> 6;
    std::uint64_t bits = present_[word] & ((std::uint64_t{1} << (g & 63)) - 1);
    if (bits != 0) {
      return word << 6 | (63 - __builtin_clzll(bits));
    }
    // The summary: which words hold a group.
    int block = word >> 6;
    std::uint64_t words = summary_[block] & ((std::uint64_t{1} << (word & 63)) - 1);
    while (words == 0) {
      if (--block < 0) {
        return -1;
      }
      words = summary_[block];
    }
    word = block << 6 | (63 - __builtin_clzll(words));
    return word << 6 | (63 - __builtin_clzll(present_[word]));
  }

  const std::uint8_t* text_;
  std::int16_t next_[kRingSize + 1];  // the keys in sort order, a ring through kEnd
  std::int16_t prev_[kRingSize + 1];
  // By the first two bytes: the group's first and last key, while present_ says it has any.
  std::int16_t head_[65536];
  std::int16_t tail_[65536];
  std::uint64_t present_[1024] = {};        // the groups that hold keys
  std::uint64_t summary_[16] = {};          // the words of present_ that are not 0
  std::uint64_t time_[kRingSize + 1] = {};  // 0: not in the dictionary; the list's node has 0
  std::int32_t group_[kRingSize + 1];       // the first two bytes of each key in the list; -1 for
                                            // the list's own node
  std::uint64_t clock_ = 0;
  std::int16_t recent_[2][1 << kRecentBits];  // by a hash of the first 8 (4) bytes
  bool pending_ = false;    // MatchPosition has yet to look for the match of the key entered last
  int pending_shared_ = 0;  // the bytes of its tail that the match shares
  int match_position_ = 0;
  int last_ = kNone;  // the string entered last
  // The positions one past its neighbours below and above, when these share three bytes or
  // more with it; else kEnd.
  int hint_below_ = kEnd;
  int hint_above_ = kEnd;
};

}  // namespace

void LZEncode(LZEngine& engine) {
  std::uint8_t* const text = engine.Text();
  std::uint8_t* const in = engine.InBuffer();
  std::uint8_t* const out = engine.OutBuffer();
  std::int32_t in_pos = engine.InPos;
  std::int32_t in_fill = engine.InFill;
  std::int32_t out_pos = engine.OutPos;
  bool input_ended = false;

  const auto fetch = [&](std::uint8_t& c) {
    if (input_ended) {
      return false;
    }
    if (in_pos >= in_fill) {
      const std::int32_t count = engine.BlockReader(in);
      if (count <= 0) {
        input_ended = true;
        return false;
      }
      in_fill = std::min(count, kBlockSize);
      in_pos = 0;
    }
    c = in[in_pos++];
    return true;
  };
  const auto put = [&](std::uint8_t c) {
    out[out_pos++] = c;
    if (out_pos == kBlockSize) {
      engine.BlockWriter(out, kBlockSize);
      out_pos = 0;
    }
  };

  const auto owned = std::make_unique<Dictionary>(text);
  Dictionary& dictionary = *owned;
  // The item buffer: a flag byte and up to eight items of at most two bytes.
  std::uint8_t items[1 + 8 * 2] = {};
  int item_count = 1;
  std::uint8_t mask = 1;

  int s = 0;
  int r = kRingStart;
  int len = 0;
  std::uint8_t c;
  while (len < kMaxMatch && fetch(c)) {
    text[r + len] = c;
    ++len;
  }
  if (len > 0) {
    for (int i = 1; i <= kMaxMatch; ++i) {
      dictionary.Insert(r - i);
    }
    dictionary.Insert(r);
    do {
      if (dictionary.match_length > len) {
        dictionary.match_length = len;
      }
      if (dictionary.match_length <= kThreshold) {
        dictionary.match_length = 1;
        items[0] |= mask;
        items[item_count++] = text[r];
      } else {
        const int position = dictionary.MatchPosition();
        items[item_count++] = static_cast<std::uint8_t>(position);
        items[item_count++] = static_cast<std::uint8_t>(((position >> 4) & 0xF0) |
                                                        (dictionary.match_length - kMinMatch));
      }
      mask = static_cast<std::uint8_t>(mask << 1);
      if (mask == 0) {
        for (int i = 0; i < item_count; ++i) {
          put(items[i]);
        }
        items[0] = 0;
        item_count = 1;
        mask = 1;
      }
      const int last_match_length = dictionary.match_length;
      int i = 0;
      for (; i < last_match_length && fetch(c); ++i) {
        dictionary.Delete(s);
        text[s] = c;
        if (s < kMaxMatch - 1) {
          text[s + kRingSize] = c;  // the copy that lets keys run past position 4095
        }
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        dictionary.Insert(r);
      }
      for (; i < last_match_length; ++i) {
        dictionary.Delete(s);
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        if (--len != 0) {
          dictionary.Insert(r);
        }
      }
    } while (len > 0);
    // The last group goes out even when it holds no item: a lone flag byte 0 after a multiple
    // of eight items.
    for (int i = 0; i < item_count; ++i) {
      put(items[i]);
    }
  }

  engine.InPos = in_pos;
  engine.InFill = in_fill;
  engine.OutPos = 0;
  engine.BlockWriter(out, out_pos);
}

}  // namespace zan::lz
