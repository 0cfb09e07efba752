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
// What remains is the keys in sort order, and that order does not depend on the times: the
// dictionary at a position is every distinct key of the 4079 positions in front of it, held by
// the youngest of them. So the work is split in two.
// - The key order (KeyOrder) keeps the keys in one list in sort order. A bitmap tells which
//   groups of keys with the same first two bytes hold any, and each group knows its first and
//   last key. A new key's place is walked to from keys known to lie close to it: the neighbours
//   of the previous key, one byte further on (the key at p + 1 compares with the new key as the
//   key at p compared with the previous one), or a key entered not long ago with the same first
//   8 or 4 bytes. For each key it tells the longest match and the keys that share it (its
//   candidates), and for each key that leaves the keys on either side of it. That is the costly
//   part, and it depends on the 4096 bytes in front of a position alone: stretches of the input
//   are placed each on its own by worker threads (Workers, Placements), each stretch after
//   entering the keys in front of it.
// - The encoding loop (Ages) keeps only the times, from what the key order told: a leaving key
//   with two children hands its time to the key before it, and where a reference goes out the
//   oldest candidate is the match.
// For a short input (under 16 KB) and where there are no workers (one core), the key order runs
// beside the encoding loop in the loop's ring (InlineOrder), and the candidates are looked for
// only where a reference goes out.
//
// Before the first item the strings at the 18 positions in front of the start (4060 to 4077,
// zero bytes followed by the start of the input) are entered, so that a run of zeros or a
// prefix of the input can already be referenced there.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "lz/engine.h"
#include "platform/cores.h"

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

// What the encoding loop needs to know of the order when it enters a key: of the key that left
// just before (the one at the far end of the ring), the keys on either side of it when both are
// of its tree, else kEnd twice; and of the key entered, its longest match, `length` (2 or less
// for none), and where the keys that share it stand in the list of candidates, or, with length
// kMaxMatch, the equal key it replaces.
// The list's own node: before the first key and after the last.
constexpr int kEnd = kRingSize;

struct Placement {
  std::int32_t first_candidate = 0;
  std::int16_t leaving_before = kEnd;
  std::int16_t leaving_after = kEnd;
  std::int16_t candidates_or_equal = 0;
  std::uint8_t length = 0;  // 0 to 18
};

// Where the key order writes the candidates of one stretch: positions, one after the other.
class Candidates {
 public:
  // Makes room for the most that one key can add: every other key of the dictionary.
  void MakeRoom() {
    if (used_ + kRingSize > positions_.size()) {
      positions_.resize(std::max(2 * positions_.size(), used_ + kRingSize));
    }
  }
  void Add(int p) { positions_[used_++] = static_cast<std::int16_t>(p); }
  std::size_t Count() const { return used_; }
  void Clear() { used_ = 0; }
  const std::int16_t* Data() const { return positions_.data(); }

 private:
  std::vector<std::int16_t> positions_;
  std::size_t used_ = 0;
};

// The dictionary's keys in sort order.
class KeyOrder {
 public:
  explicit KeyOrder(const std::uint8_t* text) : text_(text) {
    next_[kEnd] = prev_[kEnd] = kEnd;
    shared_next_[kEnd] = -1;
    group_[kEnd] = -1;
    std::fill(&recent_[0][0], &recent_[0][0] + 2 * (1 << kRecentBits), kNone);
  }

  // Enters the string at r and puts its longest match in the place: the length, and the keys
  // that share it at the end of candidates, unless that is null.
  void Insert(int r, Placement& place, Candidates* candidates) {
    const std::uint8_t* key = text_ + r;
    const int g = GroupOf(r);
    const Tail tail = TailOf(key);
    group_[r] = g;
    const bool follows = last_ == ((r - 1) & (kRingSize - 1));
    last_ = r;
    if ((present_[g >> 6] >> (g & 63) & 1) == 0) {
      // The first key of its group: after the nearest group below that holds keys.
      const int below = GroupBelow(g);
      const int before = below < 0 ? kEnd : tail_[below];
      Link(r, before);
      head_[g] = tail_[g] = static_cast<std::int16_t>(r);
      present_[g >> 6] |= std::uint64_t{1} << (g & 63);
      summary_[g >> 12] |= std::uint64_t{1} << ((g >> 6) & 63);
      in_[r] = 1;
      shared_next_[r] = -1;
      hint_below_ = hint_above_ = kEnd;
      Remember(r, key);
      place.length = 0;
      return;
    }
    // The key's place in its group. The neighbours of the previous key, one byte further on,
    // are a key below and a key above this one when they shared three bytes or more with it,
    // that key was the one at r - 1 and they are still in the dictionary. (Chosen without branches:
    // whether they are is hard to foretell.)
    int below = OnlyIf(follows & (in_[hint_below_] != 0), hint_below_);
    int above = OnlyIf(follows & (in_[hint_above_] != 0), hint_above_);
    if (below == kNone && above == kNone) {
      // A key entered not long ago that begins with the same 8 or 4 bytes: every key between
      // it and this one begins with them too, so the walk stays short.
      for (int level = 0; level < 2 && below == kNone && above == kNone; ++level) {
        const int p = recent_[level][PrefixHash(key, level)];
        if (p != kNone && in_[p] != 0 && SamePrefix(text_ + p, key, level)) {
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
      in_[r] = 1;
      in_[at] = 0;
      Replace(at, r, g);
      shared_next_[r] = shared_next_[at];
      hint_below_ = NextIf(shared_next_[prev_[r]] > 0, prev_[r]);
      hint_above_ = NextIf(shared_next_[r] > 0, next_[r]);
      Remember(r, key);
      place.length = kMaxMatch;
      place.candidates_or_equal = static_cast<std::int16_t>(at);
      return;
    }
    const int before = prev_[at];
    const bool before_in_group = group_[before] == g;
    // How many bytes of the tail each neighbour shares, -1 when it is of another group.
    const int shared_before = before_in_group ? SharedBytes(tail, TailOf(text_ + before)) : -1;
    const int shared_at = at_in_group ? SharedBytes(tail, at_tail) : -1;
    Link(r, before);
    if (!before_in_group) {
      head_[g] = static_cast<std::int16_t>(r);
    }
    if (!at_in_group) {
      tail_[g] = static_cast<std::int16_t>(r);
    }
    in_[r] = 1;
    shared_next_[before] = static_cast<std::int8_t>(shared_before);
    shared_next_[r] = static_cast<std::int8_t>(shared_at);
    hint_below_ = NextIf(shared_before > 0, before);
    hint_above_ = NextIf(shared_at > 0, at);
    Remember(r, key);
    const int shared = std::max(shared_before, shared_at);  // one of them is of the group
    place.length = static_cast<std::uint8_t>(2 + shared);
    last_before_ = before;
    last_shared_ = shared;
    if (shared > 0 && candidates != nullptr) {
      Collect(place, *candidates);
    }
  }

  // Adds the keys that share the longest match of the key entered last to candidates and says
  // where they are in the place; the order has not changed since.
  void Collect(Placement& place, Candidates& candidates) const {
    // Around the key, as far as each shares as much with the next.
    candidates.MakeRoom();
    place.first_candidate = static_cast<std::int32_t>(candidates.Count());
    for (int p = last_before_; shared_next_[p] >= last_shared_; p = prev_[p]) {
      candidates.Add(p);
    }
    for (int p = last_; shared_next_[p] >= last_shared_;) {
      p = next_[p];
      candidates.Add(p);
    }
    place.candidates_or_equal = static_cast<std::int16_t>(
        candidates.Count() - static_cast<std::size_t>(place.first_candidate));
  }

  // Removes the string at p, if it is in the dictionary, and puts the keys on either side of it
  // in the place when both are of its tree (it had two children there, if they are younger).
  void Delete(int p, Placement& place) {
    place.leaving_before = place.leaving_after = static_cast<std::int16_t>(kEnd);
    if (in_[p] == 0) {
      return;
    }
    const int before = prev_[p];
    const int after = next_[p];
    const int g = group_[p];
    in_[p] = 0;
    // (Chosen without branches: whether they are is hard to foretell.)
    const bool both_of_its_tree =
        ((group_[before] >> 8) == (g >> 8)) & ((group_[after] >> 8) == (g >> 8));
    place.leaving_before = static_cast<std::int16_t>(both_of_its_tree ? before : kEnd);
    place.leaving_after = static_cast<std::int16_t>(both_of_its_tree ? after : kEnd);
    const bool before_in_group = group_[before] == g;
    const bool after_in_group = group_[after] == g;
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
    shared_next_[before] = std::min(shared_next_[before], shared_next_[p]);
  }

 private:
  static constexpr int kNone = -1;

  int GroupOf(int p) const { return text_[p] << 8 | text_[p + 1]; }

  // p when the condition holds, else kNone.
  static int OnlyIf(bool holds, int p) { return p | (static_cast<int>(holds) - 1); }

  // The position after p when the condition holds, else kEnd (which is never in the dictionary).
  static int NextIf(bool holds, int p) {
    return holds ? (p + 1) & (kRingSize - 1) : static_cast<int>(kEnd);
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
  std::uint64_t present_[1024] = {};  // the groups that hold keys
  std::uint64_t summary_[16] = {};    // the words of present_ that are not 0
  // Whether a key is in the dictionary; the list's node never is.
  std::uint8_t in_[kRingSize + 1] = {};
  // How many bytes of its tail each key shares with the next key in the list, -1 when that one
  // is of another group (or is the list's own node).
  std::int8_t shared_next_[kRingSize + 1];
  std::int32_t group_[kRingSize + 1];         // the first two bytes of each key in the list; -1 for
                                              // the list's own node
  std::int16_t recent_[2][1 << kRecentBits];  // by a hash of the first 8 (4) bytes
  int last_ = kNone;                          // the string entered last
  int last_before_ = kEnd;                    // the key before it, when it went behind one
  int last_shared_ = 0;                       // the bytes of its tail its longest match shares
  // The positions one past its neighbours below and above, when these share three bytes or
  // more with it; else kEnd.
  int hint_below_ = kEnd;
  int hint_above_ = kEnd;
};

// The encoding loop's side: the times of the keys, kept from what the key order found.
class Ages {
 public:
  // The key at p leaves; when it had two children, the key before it takes its place and time.
  void Leave(int p, const Placement& place) {
    const std::uint64_t time = time_[p];
    const std::uint64_t before_time = time_[place.leaving_before];
    // (The list's own node, kEnd, has time 0.)
    const bool two_children = (before_time > time) & (time_[place.leaving_after] > time);
    time_[place.leaving_before] =
        before_time ^ ((before_time ^ time) & (std::uint64_t{0} - two_children));
    time_[p] = 0;
  }

  // Enters the key at r: a new place, or the place of the equal key it replaces.
  void Enter(int r, const Placement& place) {
    if (place.length == kMaxMatch) {
      time_[r] = time_[place.candidates_or_equal];
      time_[place.candidates_or_equal] = 0;
    } else {
      time_[r] = ++clock_;
    }
  }

  // Of the keys that share the longest match with the key entered last, the oldest: the first
  // one met on the way down the tree.
  int MatchPosition(const Placement& place, const std::int16_t* candidates) const {
    if (place.length == kMaxMatch) {
      return place.candidates_or_equal;
    }
    const std::int16_t* p = candidates + place.first_candidate;
    const std::int16_t* const end = p + place.candidates_or_equal;
    int position = *p;
    std::uint64_t oldest = time_[position];
    for (++p; p < end; ++p) {
      if (time_[*p] < oldest) {
        oldest = time_[*p];
        position = *p;
      }
    }
    return position;
  }

 private:
  std::uint64_t time_[kRingSize + 1] = {};  // 0: not in the dictionary; kEnd's stays 0
  std::uint64_t clock_ = 0;
};

// Stream positions: the ring position of a byte or a key, counted on instead of wrapping. The
// input's first byte is at kRingStart (4078); in front of it the ring holds zero bytes, and past
// its end whatever it held there, the byte 4096 positions before. Keys are entered in this
// order: the 18 in front of the start from 4077 down to 4060, then the one at each stream
// position from 4078 on; a key's number in that order is its index.
constexpr int kWindow = kRingSize - kMaxMatch;  // the keys behind the write position: 4078

std::int64_t KeyPosition(std::int64_t index) {
  return index < kMaxMatch ? kRingStart - 1 - index : kRingStart - kMaxMatch + index;
}

// A stretch of keys for the key order to place, with the bytes they are made of.
struct Stretch {
  std::int64_t first = 0;  // the index of its first key
  int count = 0;
  std::int64_t from = 0;  // the stream position of bytes[0]
  std::vector<std::uint8_t> bytes;
  std::vector<Placement> places;
  Candidates candidates;
  bool placed = false;         // (by the encoding loop's thread)
  bool taken = false;          // by a worker (under the workers' lock)
  std::promise<void> promise;  // kept by the worker that places it
  std::future<void> done;      // valid when it went to the workers
};

// What placing a stretch works in; a worker keeps one for all the stretches it places.
struct Workspace {
  std::vector<std::uint8_t> ring = std::vector<std::uint8_t>(kTextSize);
  std::unique_ptr<std::optional<KeyOrder>> order = std::make_unique<std::optional<KeyOrder>>();
};

// The keys in the dictionary just before the key at x is entered (the one kWindow + 1 back leaves
// then): the kWindow + 1 positions in front of x.
constexpr int kInFront = kWindow + 1;

// Whether a stretch is placed by entering every key from the first on: some of the keys in front
// of its first one are the ones in front of the start, which are entered in an order of their
// own.
bool FromTheStart(std::int64_t first) {
  return KeyPosition(first) - kInFront < kRingStart;
}

// The stream position of the first byte a stretch needs, and one past the last.
std::int64_t BytesFrom(std::int64_t first) {
  return FromTheStart(first) ? 0 : KeyPosition(first) - kInFront;
}
std::int64_t BytesTo(std::int64_t first, int count) {
  return std::max<std::int64_t>(kRingSize, KeyPosition(first + count - 1) + kMaxMatch);
}

// Places the keys of a stretch as the encoding loop enters them, in a ring of its own: from the
// start, or after entering the keys of the kInFront positions in front of the stretch into a
// ring that holds what the encoding loop's holds before its first key.
void PlaceStretch(Stretch& stretch, Workspace& space) {
  std::vector<std::uint8_t>& ring = space.ring;
  const auto write = [&](std::int64_t x) {
    const auto p = static_cast<std::size_t>(x & (kRingSize - 1));
    ring[p] = stretch.bytes[static_cast<std::size_t>(x - stretch.from)];
    if (p < kMaxMatch - 1) {
      ring[p + kRingSize] = ring[p];
    }
  };
  KeyOrder* const order = &space.order->emplace(ring.data());
  Placement ahead;  // for the keys in front of the stretch
  std::int64_t index = 0;
  if (FromTheStart(stretch.first)) {
    for (std::int64_t x = 0; x < kRingSize; ++x) {  // zeros and the input's first 18 bytes
      write(x);
    }
  } else {
    const std::int64_t x0 = KeyPosition(stretch.first);
    for (std::int64_t x = x0 - kInFront; x < x0 + kMaxMatch - 1; ++x) {
      write(x);
    }
    for (std::int64_t x = x0 - kInFront; x < x0; ++x) {
      order->Insert(static_cast<int>(x & (kRingSize - 1)), ahead, nullptr);
    }
    index = stretch.first;
  }
  stretch.places.resize(static_cast<std::size_t>(stretch.count));
  for (; index < stretch.first + stretch.count; ++index) {
    const std::int64_t x = KeyPosition(index);
    const bool own = index >= stretch.first;
    Placement& place =
        own ? stretch.places[static_cast<std::size_t>(index - stretch.first)] : ahead;
    place = Placement{};
    if (x > kRingStart) {
      // As the encoding loop does before it enters the key at x: the key kInFront positions
      // back leaves, and the byte at x + 17 comes into the ring in its place.
      order->Delete(static_cast<int>((x - kInFront) & (kRingSize - 1)), place);
      write(x + kMaxMatch - 1);
    }
    order->Insert(static_cast<int>(x & (kRingSize - 1)), place,
                  own ? &stretch.candidates : nullptr);
  }
  stretch.placed = true;
}

// The threads that place stretches, one for each core but one, shared by every encoding in the
// process and started by the first.
class Workers {
 public:
  static Workers& Shared() {
    static Workers workers;
    return workers;
  }

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t Count() const { return threads_.size(); }

  // Hands the stretches to the workers; wakes them only when some wait, so that a busy pipeline
  // costs no system call.
  void Submit(Stretch* const* stretches, std::size_t count) {
    std::size_t wake = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t i = 0; i < count; ++i) {
        stretches[i]->done = stretches[i]->promise.get_future();
        queue_.push_back(stretches[i]);
      }
      wake = std::min(count, static_cast<std::size_t>(waiting_));
    }
    for (std::size_t i = 0; i < wake; ++i) {
      wake_.notify_one();
    }
  }

  // Takes a stretch back when no worker has taken it yet; false when one has.
  bool TakeBack(Stretch& stretch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stretch.taken) {
      return false;
    }
    queue_.erase(std::find(queue_.begin(), queue_.end(), &stretch));
    stretch.done = {};
    return true;
  }

  // Takes back the stretches that no worker has taken yet; waits for the others to be placed.
  void Withdraw(std::deque<std::unique_ptr<Stretch>>& stretches) {
    for (const auto& stretch : stretches) {
      if (stretch->done.valid() && !TakeBack(*stretch)) {
        stretch->done.wait();
      }
    }
  }

  // A stretch to fill, one that was used before where there is one: its buffers are there.
  std::unique_ptr<Stretch> Fresh() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!spare_.empty()) {
        std::unique_ptr<Stretch> stretch = std::move(spare_.back());
        spare_.pop_back();
        return stretch;
      }
    }
    return std::make_unique<Stretch>();
  }

  // Takes back a stretch the encoding loop has passed, for the next one.
  void Recycle(std::unique_ptr<Stretch> stretch) {
    stretch->candidates.Clear();
    stretch->placed = false;
    stretch->taken = false;
    stretch->promise = std::promise<void>();
    stretch->done = {};
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < kMostSpare) {
      spare_.push_back(std::move(stretch));
    }
  }

 private:
  static constexpr unsigned kMost = 15;
  static constexpr std::size_t kMostSpare = 2 * kMost + 2;

  Workers() {
    const unsigned count = std::min(platform::UsableCores(), kMost + 1) - 1;
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // as many as there are threads to be had
      }
    }
  }

  ~Workers() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
      thread.join();
    }
  }

  void Work() {
    Workspace space;
    for (;;) {
      Stretch* stretch = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --waiting_;
        if (stopping_) {
          return;
        }
        stretch = queue_.front();
        queue_.pop_front();
        stretch->taken = true;
      }
      try {
        PlaceStretch(*stretch, space);
        stretch->promise.set_value();
      } catch (...) {
        stretch->promise.set_exception(std::current_exception());
      }
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Stretch*> queue_;
  std::vector<std::unique_ptr<Stretch>> spare_;
  int waiting_ = 0;  // workers asleep
  bool stopping_ = false;
};

// The engine's input, a block at a time through its block reader and input buffer; what was
// read ahead to look at comes first.
class BlockInput {
 public:
  explicit BlockInput(LZEngine& engine)
      : engine_(engine), pos_(engine.InPos), fill_(engine.InFill) {}

  // Reads ahead until it holds want bytes or the input ends; returns how many it holds.
  std::size_t Peek(std::size_t want) {
    while (ahead_.size() < want && ReadyInBuffer()) {
      const std::uint8_t* bytes = engine_.InBuffer() + pos_;
      ahead_.insert(ahead_.end(), bytes, bytes + (fill_ - pos_));
      pos_ = fill_;
    }
    return ahead_.size();
  }

  // Makes sure that a byte not yet taken is at hand; false at the end of the input.
  bool Ready() { return ahead_taken_ < ahead_.size() || ReadyInBuffer(); }

  bool Ended() const { return ended_; }

  std::uint8_t Take() {
    return ahead_taken_ < ahead_.size() ? ahead_[ahead_taken_++] : engine_.InBuffer()[pos_++];
  }

  // The bytes at hand, all of them taken.
  const std::uint8_t* TakeAll(std::size_t& count) {
    if (ahead_taken_ < ahead_.size()) {
      count = ahead_.size() - ahead_taken_;
      ahead_taken_ = ahead_.size();
      return ahead_.data() + (ahead_.size() - count);
    }
    count = static_cast<std::size_t>(fill_ - pos_);
    const std::uint8_t* bytes = engine_.InBuffer() + pos_;
    pos_ = fill_;
    return bytes;
  }

  void SaveState() {
    engine_.InPos = pos_;
    engine_.InFill = fill_;
  }

 private:
  bool ReadyInBuffer() {
    if (ended_) {
      return false;
    }
    if (pos_ >= fill_) {
      const std::int32_t count = engine_.BlockReader(engine_.InBuffer());
      if (count <= 0) {
        ended_ = true;
        return false;
      }
      fill_ = std::min(count, kBlockSize);
      pos_ = 0;
    }
    return true;
  }

  LZEngine& engine_;
  std::int32_t pos_;
  std::int32_t fill_;
  bool ended_ = false;
  std::vector<std::uint8_t> ahead_;  // read ahead by Peek
  std::size_t ahead_taken_ = 0;
};

// The input as the encoding loop reads it, and the stretches of keys placed ahead of it. Only
// where there are workers.
class Placements {
 public:
  explicit Placements(BlockInput& input) : input_(input) {
    // A stretch for each worker and two more, for the encoding loop and for the next worker
    // that is done.
    workers_ = &Workers::Shared();
    ahead_ = workers_->Count() + 2;
  }

  Placements(const Placements&) = delete;
  Placements& operator=(const Placements&) = delete;

  ~Placements() { workers_->Withdraw(stretches_); }

  // The input's next byte, false at its end.
  bool Fetch(std::uint8_t& c) {
    while (consumed_ >= read_) {
      if (!ReadBlock()) {
        return false;
      }
    }
    c = bytes_[static_cast<std::size_t>(consumed_ - base_)];
    ++consumed_;
    return true;
  }

  // What the encoding loop needs to know when it enters the key with index x. Asked for one
  // index after the other; what it gives stays until the next call.
  const Placement& At(std::int64_t x) {
    if (x >= places_end_) {
      NextStretch(x);
    }
    return places_[x - places_first_];
  }

  // What the key order found for the next key, entered at r after the key at leaving left
  // (when it is a position).
  const Placement& Enter(int /*r*/, int /*leaving*/) { return At(key_++); }

  // The list of candidates that the place Enter gave last names.
  const std::int16_t* CandidatesOf(const Placement& /*place*/) const { return candidates_; }

  void SaveInputState() { input_.SaveState(); }

 private:
  // Stretches start short, so that the encoding loop can start soon, and grow, each as long
  // again after kStretchesOfALength, so that entering the keys in front of each costs little.
  static constexpr int kFirstStretch = 1 << 12;
  static constexpr int kLongestStretch = 1 << 15;
  static constexpr int kStretchesOfALength = 16;
  // Placing a key costs about seven times what the encoding loop spends on it: from seven
  // workers on, the loop is what holds things up.
  static constexpr std::size_t kWorkersThatKeepUp = 7;

  // Moves on to the stretch that holds the key with index x, once it is placed.
  void NextStretch(std::int64_t x) {
    while (stretches_.empty() || stretches_.front()->first + stretches_.front()->count <= x) {
      if (!stretches_.empty()) {
        workers_->Recycle(std::move(stretches_.front()));
        stretches_.pop_front();
      }
      FillAhead();
      if (stretches_.empty()) {
        throw std::out_of_range("LZEncode: a key past the end of the input");
      }
    }
    Stretch& stretch = *stretches_.front();
    // When no worker has come to it yet, this thread places it. While a worker places it, and
    // the workers are too few to keep up with the encoding loop, this thread places the last one
    // that no worker has come to rather than wait.
    while (stretch.done.valid() &&
           stretch.done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (workers_->TakeBack(stretch) || workers_->Count() >= kWorkersThatKeepUp) {
        break;
      }
      Stretch* other = nullptr;
      for (auto later = stretches_.rbegin(); later != stretches_.rend() - 1; ++later) {
        if ((*later)->done.valid() && workers_->TakeBack(**later)) {
          other = later->get();
          break;
        }
      }
      if (other == nullptr) {
        break;
      }
      PlaceStretch(*other, own_space_);
    }
    if (stretch.done.valid()) {
      stretch.done.get();  // placed by a worker
    } else if (!stretch.placed) {
      PlaceStretch(stretch, own_space_);
    }
    places_ = stretch.places.data();
    candidates_ = stretch.candidates.Data();
    places_first_ = stretch.first;
    places_end_ = stretch.first + stretch.count;
  }

  // Reads one more block of the input; false at its end.
  bool ReadBlock() {
    if (!input_.Ready()) {
      return false;
    }
    // What no stretch and no fetch will look at again: the bytes more than a ring before both.
    const std::int64_t keep =
        std::min(consumed_, BytesFrom(next_first_) - kRingStart) - 2 * kRingSize;
    if (keep - base_ > (std::int64_t{1} << 20)) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
      base_ = keep;
    }
    std::size_t count = 0;
    const std::uint8_t* bytes = input_.TakeAll(count);
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    read_ += static_cast<std::int64_t>(count);
    return true;
  }

  // The byte at stream position x, once the input is read that far or has ended.
  std::uint8_t StreamByte(std::int64_t x) const {
    while (x >= kRingStart + read_) {
      x -= kRingSize;
    }
    return x < kRingStart ? 0 : bytes_[static_cast<std::size_t>(x - kRingStart - base_)];
  }

  // Copies the bytes at stream positions from to to, as StreamByte tells them.
  void CopyStream(std::int64_t from, std::int64_t to, std::uint8_t* bytes) const {
    const std::int64_t zeros_end = std::clamp<std::int64_t>(kRingStart, from, to);
    std::fill(bytes, bytes + (zeros_end - from), std::uint8_t{0});
    const std::int64_t input_end = std::clamp<std::int64_t>(kRingStart + read_, zeros_end, to);
    std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(zeros_end - kRingStart - base_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(input_end - kRingStart - base_),
              bytes + (zeros_end - from));
    for (std::int64_t x = input_end; x < to; ++x) {
      bytes[x - from] = StreamByte(x);
    }
  }

  // Cuts the stretches up to the number allowed ahead; all of them but the first one that is
  // needed at once go to other threads.
  void FillAhead() {
    // The first time half as many as there are workers (and the one needed at once), then two
    // at a time, up to ahead_.
    constexpr std::size_t kMostAtFirst = 16;
    const std::size_t most = cut_ == 0 ? 1 + std::min(ahead_ / 2, kMostAtFirst) : 2;
    Stretch* fresh[kMostAtFirst + 1];
    std::size_t fresh_count = 0;
    for (std::size_t n = 0; n < most && !all_cut_ && stretches_.size() < ahead_; ++n) {
      const std::int64_t first = next_first_;
      int count = next_length_;
      while (!input_.Ended() && kRingStart + read_ < BytesTo(first, count)) {
        ReadBlock();
      }
      if (input_.Ended()) {
        // A key for each byte of the input and the 18 in front of the start, at most.
        count = static_cast<int>(std::min<std::int64_t>(count, kMaxMatch + read_ - first));
        if (count <= 0) {
          all_cut_ = true;
          break;
        }
      }
      Stretch& stretch = *stretches_.emplace_back(workers_->Fresh());
      stretch.first = first;
      stretch.count = count;
      stretch.from = BytesFrom(first);
      const std::int64_t to = BytesTo(first, count);
      stretch.bytes.resize(static_cast<std::size_t>(to - stretch.from));
      CopyStream(stretch.from, to, stretch.bytes.data());
      next_first_ = first + count;
      if (++cut_ % kStretchesOfALength == 0) {
        next_length_ = std::min(next_length_ * 2, kLongestStretch);
      }
      // The first one is needed at once: the encoding loop's thread places it.
      if (stretches_.size() > 1) {
        fresh[fresh_count++] = &stretch;
      }
    }
    if (fresh_count > 0) {
      workers_->Submit(fresh, fresh_count);
    }
  }

  BlockInput& input_;
  std::vector<std::uint8_t> bytes_;  // the input from base_ on
  std::int64_t base_ = 0;
  std::int64_t read_ = 0;      // the bytes of the input read
  std::int64_t consumed_ = 0;  // the bytes the encoding loop has fetched
  std::deque<std::unique_ptr<Stretch>> stretches_;
  std::int64_t key_ = 0;               // the index of the next key entered
  const Placement* places_ = nullptr;  // the places of the front stretch
  const std::int16_t* candidates_ = nullptr;
  std::int64_t places_first_ = 0;
  std::int64_t places_end_ = 0;
  std::size_t ahead_ = 1;  // stretches cut and not yet passed by the encoding loop
  int cut_ = 0;            // stretches cut
  Workers* workers_;
  Workspace own_space_;
  std::int64_t next_first_ = 0;  // the index of the first key not yet in a stretch
  int next_length_ = kFirstStretch;
  bool all_cut_ = false;
};

// For a short input, or where there are no workers: the key order is kept beside the encoding
// loop, in its ring, and asked for the candidates only where a reference goes out.
class InlineOrder {
 public:
  InlineOrder(LZEngine& engine, BlockInput& input)
      : input_(input), order_(std::make_unique<KeyOrder>(engine.Text())) {}

  bool Fetch(std::uint8_t& c) {
    if (!input_.Ready()) {
      return false;
    }
    c = input_.Take();
    return true;
  }

  const Placement& Enter(int r, int leaving) {
    place_ = Placement{};
    if (leaving >= 0) {
      order_->Delete(leaving, place_);
    }
    order_->Insert(r, place_, nullptr);
    return place_;
  }

  // The candidates of the place Enter gave last (none for an equal key: it is the match).
  const std::int16_t* CandidatesOf(const Placement& /*place*/) {
    candidates_.Clear();
    if (place_.length < kMaxMatch) {
      order_->Collect(place_, candidates_);
    }
    return candidates_.Data();
  }

  void SaveInputState() { input_.SaveState(); }

 private:
  BlockInput& input_;
  std::unique_ptr<KeyOrder> order_;
  Placement place_{};
  Candidates candidates_;
};

// The encoding loop, with the key order from source (Placements or InlineOrder).
template <typename Source>
void Encode(LZEngine& engine, Source& source) {
  std::uint8_t* const text = engine.Text();
  std::uint8_t* const out = engine.OutBuffer();
  std::int32_t out_pos = engine.OutPos;

  const auto fetch = [&](std::uint8_t& c) { return source.Fetch(c); };
  const auto put = [&](std::uint8_t c) {
    out[out_pos++] = c;
    if (out_pos == kBlockSize) {
      engine.BlockWriter(out, kBlockSize);
      out_pos = 0;
    }
  };

  const auto owned = std::make_unique<Ages>();
  Ages& ages = *owned;
  const Placement* entered = nullptr;  // what the key order found for the key entered last
  int match_length = 0;
  // Enters the key at r, after the one at leaving (when it is a position) left.
  const auto enter = [&](int r, int leaving) {
    const Placement& place = source.Enter(r, leaving);
    if (leaving >= 0) {
      ages.Leave(leaving, place);
    }
    ages.Enter(r, place);
    entered = &place;
    match_length = place.length;
  };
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
      enter(r - i, -1);
    }
    enter(r, -1);
    do {
      if (match_length > len) {
        match_length = len;
      }
      if (match_length <= kThreshold) {
        match_length = 1;
        items[0] |= mask;
        items[item_count++] = text[r];
      } else {
        const int position = ages.MatchPosition(*entered, source.CandidatesOf(*entered));
        items[item_count++] = static_cast<std::uint8_t>(position);
        items[item_count++] =
            static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (match_length - kMinMatch));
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
      const int last_match_length = match_length;
      int i = 0;
      for (; i < last_match_length && fetch(c); ++i) {
        const int leaving = s;
        text[s] = c;
        if (s < kMaxMatch - 1) {
          text[s + kRingSize] = c;  // the copy that lets keys run past position 4095
        }
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        enter(r, leaving);
      }
      for (; i < last_match_length; ++i) {
        const int leaving = s;
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        if (--len != 0) {
          enter(r, leaving);  // (after the last one, nothing is asked of the dictionary)
        }
      }
    } while (len > 0);
    // The last group goes out even when it holds no item: a lone flag byte 0 after a multiple
    // of eight items.
    for (int i = 0; i < item_count; ++i) {
      put(items[i]);
    }
  }

  source.SaveInputState();
  engine.OutPos = 0;
  engine.BlockWriter(out, out_pos);
}

}  // namespace

void LZEncode(LZEngine& engine) {
  // A short input is done before the first stretches would be placed: it, and every input on a
  // single core, keeps the key order beside the encoding loop.
  constexpr std::size_t kShortInput = 1 << 14;
  BlockInput input(engine);
  if (input.Peek(kShortInput) >= kShortInput && Workers::Shared().Count() > 0) {
    Placements placements(input);
    Encode(engine, placements);
  } else {
    InlineOrder order(engine, input);
    Encode(engine, order);
  }
}

}  // namespace zan::lz
