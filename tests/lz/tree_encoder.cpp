// The model encoder: the encoding loop as first written, LZSS over the 4096-byte ring with a
// binary search tree that it walks at every position. The library's encoder must write the very
// same stream on every input; this one is kept to say what that stream is.
//
// The tree holds the strings that start at the ring positions behind the write position. Each node
// is a ring position; its key is the 18 bytes starting there. Inserting the string at the write
// position walks the tree from the root of its first byte and meets, on its way, the strings
// closest to it in sort order; the longest common prefix seen is the longest match in the
// dictionary. A node whose key equals the new one in all 18 bytes is replaced by the new, younger
// position.
//
// Before the first item the strings at the 18 positions in front of the start (4060 to 4077,
// zero bytes followed by the start of the input) are entered, so that a run of zeros or a
// prefix of the input can already be referenced there.

#include <algorithm>
#include <cstring>

#include "tests/lz/tree_encoder.h"

namespace zan::lz::test {

namespace {

constexpr int kNil = kRingSize;  // no node
constexpr int kThreshold = kMinMatch - 1;

// Compares bytes 1 to 17 of two keys (byte 0 is the same: it chose the root). Returns the
// index of the first byte that differs and sets cmp to the difference of those bytes, or
// returns 18 and sets cmp to 0 when they are equal. Eight bytes are compared at once.
inline int CompareKeys(const std::uint8_t* key, const std::uint8_t* other, int& cmp) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
  for (int at = 1; at < 17; at += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, key + at, 8);
    std::memcpy(&b, other + at, 8);
    if (a != b) {
      const int i = at + __builtin_ctzll(a ^ b) / 8;  // the lowest byte is the first in memory
      cmp = key[i] - other[i];
      return i;
    }
  }
  cmp = key[17] - other[17];
  return cmp != 0 ? 17 : 18;
}

class SearchTree {
 public:
  explicit SearchTree(LZEngine& engine)
      : text_(engine.Text()),
        left_(engine.LeftSon()),
        right_(engine.RightSon()),
        parent_(engine.Parent()) {
    for (int i = kRingSize + 1; i <= kRingSize + 256; ++i) {
      right_[i] = kNil;  // the 256 roots, one per first byte
    }
    for (int i = 0; i < kRingSize; ++i) {
      parent_[i] = kNil;
    }
  }

  int match_position = 0;
  int match_length = 0;

  // Enters the string at r and leaves the longest match found in match_position and
  // match_length.
  void Insert(int r) {
    const std::uint8_t* key = text_ + r;
    int cmp = 1;
    int p = kRingSize + 1 + key[0];
    right_[r] = left_[r] = kNil;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (right_[p] == kNil) {
          right_[p] = r;
          parent_[r] = p;
          return;
        }
        p = right_[p];
      } else {
        if (left_[p] == kNil) {
          left_[p] = r;
          parent_[r] = p;
          return;
        }
        p = left_[p];
      }
      const int i = CompareKeys(key, text_ + p, cmp);
      if (i > match_length) {
        match_position = p;
        match_length = i;
        if (match_length >= kMaxMatch) {
          break;
        }
      }
    }
    // r replaces p, whose key is the same.
    parent_[r] = parent_[p];
    left_[r] = left_[p];
    right_[r] = right_[p];
    parent_[left_[p]] = r;
    parent_[right_[p]] = r;
    if (right_[parent_[p]] == p) {
      right_[parent_[p]] = r;
    } else {
      left_[parent_[p]] = r;
    }
    parent_[p] = kNil;
  }

  // Removes the string at p, if it is in the tree.
  void Delete(int p) {
    if (parent_[p] == kNil) {
      return;
    }
    int q;
    if (right_[p] == kNil) {
      q = left_[p];
    } else if (left_[p] == kNil) {
      q = right_[p];
    } else {
      q = left_[p];
      if (right_[q] != kNil) {
        do {
          q = right_[q];
        } while (right_[q] != kNil);
        right_[parent_[q]] = left_[q];
        parent_[left_[q]] = parent_[q];
        left_[q] = left_[p];
        parent_[left_[p]] = q;
      }
      right_[q] = right_[p];
      parent_[right_[p]] = q;
    }
    parent_[q] = parent_[p];
    if (right_[parent_[p]] == p) {
      right_[parent_[p]] = q;
    } else {
      left_[parent_[p]] = q;
    }
    parent_[p] = kNil;
  }

 private:
  const std::uint8_t* text_;
  std::int32_t* left_;
  std::int32_t* right_;
  std::int32_t* parent_;
};

}  // namespace

void TreeEncode(LZEngine& engine) {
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

  SearchTree tree(engine);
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
      tree.Insert(r - i);
    }
    tree.Insert(r);
    do {
      if (tree.match_length > len) {
        tree.match_length = len;
      }
      if (tree.match_length <= kThreshold) {
        tree.match_length = 1;
        items[0] |= mask;
        items[item_count++] = text[r];
      } else {
        items[item_count++] = static_cast<std::uint8_t>(tree.match_position);
        items[item_count++] = static_cast<std::uint8_t>(((tree.match_position >> 4) & 0xF0) |
                                                        (tree.match_length - kMinMatch));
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
      const int last_match_length = tree.match_length;
      int i = 0;
      for (; i < last_match_length && fetch(c); ++i) {
        tree.Delete(s);
        text[s] = c;
        if (s < kMaxMatch - 1) {
          text[s + kRingSize] = c;  // the copy that lets keys run past position 4095
        }
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        tree.Insert(r);
      }
      for (; i < last_match_length; ++i) {
        tree.Delete(s);
        s = (s + 1) & (kRingSize - 1);
        r = (r + 1) & (kRingSize - 1);
        if (--len != 0) {
          tree.Insert(r);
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

}  // namespace zan::lz::test
