// The encoding loop: round trips through the decoder, the stream's shape at its ends, and its
// size against a plain greedy longest-match encoder over the same ring.

#include <gtest/gtest.h>

#include "tests/lz/lz_test_support.h"

namespace zan::lz::test {
namespace {

struct RoundTripCase {
  const char* what;
  Bytes data;
};

std::vector<RoundTripCase> RoundTripCases() {
  Bytes mixed = RandomBytes(50000, 7);
  for (std::size_t i = 10000; i < 40000; ++i) {
    mixed[i] = mixed[i - 9000 + (i % 3)];  // copies from far back, just inside the ring and not
  }
  return {
      {"nothing", {}},
      {"one byte", {0x42}},
      {"one zero byte", {0}},
      {"17 bytes", ToBytes("0123456789ABCDEFG")},
      {"18 bytes", ToBytes("0123456789ABCDEFGH")},
      {"all zeros", Bytes(100000, 0)},
      {"all 0xFF", Bytes(70000, 0xFF)},
      {"random", RandomBytes(100000, 1)},
      {"Intel HEX text", ToBytes(IntelHexText(300000, 2))},
      {"copies from far back", mixed},
  };
}

TEST(LZEncode, RoundTripsThroughTheDecoder) {
  for (const RoundTripCase& c : RoundTripCases()) {
    SCOPED_TRACE(c.what);
    const Bytes stream = EncodeInMemory(c.data);
    EXPECT_EQ(ReferenceDecode(stream), c.data);
    EXPECT_EQ(DecodeInMemory(stream), c.data);
    EXPECT_EQ(EncodeInMemory(c.data, 333), stream) << "the stream depends on the block sizes";
  }
}

TEST(LZEncode, CompressesWhatRepeats) {
  const Bytes hex = ToBytes(IntelHexText(438079, 3));
  EXPECT_LT(EncodeInMemory(hex).size(), hex.size() * 6 / 10);
  // 5555 references of 18 bytes, one of 10, and a flag byte per eight of them.
  EXPECT_EQ(EncodeInMemory(Bytes(100000, 0)).size(), 5556U * 2 + 695);
}

TEST(LZEncode, EndsWithALoneFlagByteAfterAMultipleOfEightItems) {
  // Distinct bytes other than 0 cannot be referenced: every one is a literal.
  const Bytes seven = ToBytes("abcdefg");
  const Bytes eight = ToBytes("abcdefgh");
  const Bytes sixteen = ToBytes("abcdefghijklmnop");
  Bytes seven_stream = {0x7F};
  seven_stream.insert(seven_stream.end(), seven.begin(), seven.end());
  EXPECT_EQ(EncodeInMemory(seven), seven_stream);
  const Bytes eight_stream = EncodeInMemory(eight);
  ASSERT_EQ(eight_stream.size(), 10U);
  EXPECT_EQ(eight_stream.front(), 0xFF);
  EXPECT_EQ(eight_stream.back(), 0x00);
  const Bytes sixteen_stream = EncodeInMemory(sixteen);
  ASSERT_EQ(sixteen_stream.size(), 19U);
  EXPECT_EQ(sixteen_stream[9], 0xFF);
  EXPECT_EQ(sixteen_stream.back(), 0x00);
  EXPECT_TRUE(EncodeInMemory({}).empty());
}

TEST(LZEncode, ReferencesTheZeroAreaInFrontOfTheStart) {
  const Bytes stream = EncodeInMemory(Bytes(18, 0));
  ASSERT_EQ(stream.size(), 3U) << "one flag byte and one reference";
  EXPECT_EQ(stream[0] & 1, 0) << "the first item is a reference";
  const int position = stream[1] | (stream[2] & 0xF0) << 4;
  EXPECT_GE(position, 4060);
  EXPECT_LE(position, 4077);
  EXPECT_EQ((stream[2] & 0x0F) + 3, 18);
}

// The plainest LZSS encoder over the same ring: at each position the longest match (3 to 18
// bytes) among the strings at the 4077 positions behind it, including the zero strings at 4060
// to 4077 in front of the start; a literal where there is none. It closes the stream the way
// the member writer does.
Bytes GreedyEncode(const Bytes& data) {
  const std::size_t start = 4078;
  Bytes text(start, 0);
  text.insert(text.end(), data.begin(), data.end());
  Bytes out;
  std::size_t flag_index = 0;
  int items = 8;
  for (std::size_t i = start; i < text.size();) {
    if (items == 8) {
      flag_index = out.size();
      out.push_back(0);
      items = 0;
    }
    const std::size_t limit = std::min<std::size_t>(18, text.size() - i);
    std::size_t best_length = 0;
    std::size_t best_position = 0;
    for (std::size_t j = std::max<std::size_t>(4060, i - 4077); j < i; ++j) {
      std::size_t length = 0;
      while (length < limit && text[j + length] == text[i + length]) {
        ++length;
      }
      if (length > best_length) {
        best_length = length;
        best_position = j % 4096;
        if (length == limit) {
          break;
        }
      }
    }
    if (best_length < 3) {
      out[flag_index] = static_cast<std::uint8_t>(out[flag_index] | 1U << items);
      out.push_back(text[i]);
      ++i;
    } else {
      out.push_back(static_cast<std::uint8_t>(best_position));
      out.push_back(static_cast<std::uint8_t>((best_position >> 4 & 0xF0) | (best_length - 3)));
      i += best_length;
    }
    ++items;
  }
  if (!data.empty() && items == 8) {
    out.push_back(0);  // the member format's writer closes with a lone flag byte here
  }
  return out;
}

TEST(LZEncode, OutputIsNoLargerThanAGreedyLongestMatchEncoder) {
  const std::string prose =
      "The boot loader answers every record with a star and the last one with its verdict. ";
  std::string varied;
  for (int i = 0; varied.size() < 20000; ++i) {
    varied += prose.substr(static_cast<std::size_t>(i % 7), prose.size() - (i % 11));
    varied += std::to_string(i * 7919);
  }
  const RoundTripCase cases[] = {
      {"Intel HEX text", ToBytes(IntelHexText(24000, 4))},
      {"varied prose", ToBytes(varied)},
      {"zeros", Bytes(10000, 0)},
      {"random", RandomBytes(6000, 5)},
      {"short", ToBytes("abababab cdcdcd abab")},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes greedy = GreedyEncode(c.data);
    ASSERT_EQ(ReferenceDecode(greedy), c.data) << "the greedy encoder itself is wrong";
    const Bytes ours = EncodeInMemory(c.data);
    EXPECT_LE(ours.size(), greedy.size()) << "ours " << ours.size() << ", greedy " << greedy.size();
  }
}

}  // namespace
}  // namespace zan::lz::test
