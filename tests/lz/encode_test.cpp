// The encoding loop: round trips through the decoder, the stream's shape at its ends, and its
// size against a plain greedy longest-match encoder over the same ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "tests/lz/lz_test_support.h"
#include "tests/lz/tree_encoder.h"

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

// Bytes drawn from the first `symbols` letters: a small alphabet makes many keys share long
// prefixes, so that the choice among equally long matches and the order of the dictionary
// decide the stream.
Bytes SmallAlphabet(std::size_t n, int symbols, std::uint32_t seed) {
  Bytes bytes = RandomBytes(n, seed);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>('a' + b % symbols);
  }
  return bytes;
}

// The same bytes again and again, period bytes long.
Bytes Periodic(std::size_t n, std::size_t period, std::uint32_t seed) {
  const Bytes pattern = SmallAlphabet(period, 5, seed);
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = pattern[i % period];
  }
  return bytes;
}

TEST(LZEncode, WritesTheStreamOfTheTreeEncoder) {
  std::vector<RoundTripCase> cases = RoundTripCases();
  // Lines that sort in the order they come, as Intel HEX addresses do: the tree's long paths.
  std::string counting;
  for (int i = 0; counting.size() < 120000; ++i) {
    counting += ":10" + std::to_string(100000 + i * 16) + "00\r\n";
  }
  cases.push_back({"lines in sort order", ToBytes(counting)});
  for (const int symbols : {2, 3, 4, 16}) {
    cases.push_back({"small alphabet", SmallAlphabet(60000, symbols, 10 + symbols)});
  }
  for (const std::size_t period : {2, 3, 7, 17, 18, 19, 40, 4077, 4078, 4079, 4096, 5000}) {
    cases.push_back({"periodic", Periodic(30000, period, 20 + static_cast<std::uint32_t>(period))});
  }
  // Short inputs: the end of the input reaches into bytes the ring held before.
  for (std::size_t n = 1; n <= 40; ++n) {
    cases.push_back({"short", SmallAlphabet(n, 2, 100 + static_cast<std::uint32_t>(n))});
  }
  // Inputs that end around the ring's length and one lookahead past it: the last keys reach into
  // bytes the ring held 4096 positions before, or into the zeros it started with.
  for (const std::size_t n : {4077, 4078, 4079, 4095, 4096, 4097, 4113, 4114, 4115, 8192, 8210}) {
    const std::uint32_t seed = 200 + static_cast<std::uint32_t>(n);
    cases.push_back({"ring-sized, two letters", SmallAlphabet(n, 2, seed)});
    Bytes hex = ToBytes(IntelHexText(n + 64, seed));
    hex.resize(n);
    cases.push_back({"ring-sized, Intel HEX", hex});
    Bytes run(n, 'a');
    run[n - 5] = 'b';
    cases.push_back({"ring-sized, one byte again and again", run});
  }
  for (const std::uint8_t value : {0x00, 0x20, 0xFF}) {
    cases.push_back({"all one byte", Bytes(9000, value)});
  }
  // Stretches of 1 to 8 KB of different kinds one after another.
  Bytes mixed_kinds;
  for (std::uint32_t i = 0; mixed_kinds.size() < 150000; ++i) {
    const std::size_t length = 1024 + (i * 2654435761U) % 7168;
    Bytes part;
    switch (i % 5) {
      case 0:
        part = ToBytes(IntelHexText(length, 300 + i));
        break;
      case 1:
        part = RandomBytes(length, 300 + i);
        break;
      case 2:
        part = Bytes(length, 0xFF);
        break;
      case 3:
        part = SmallAlphabet(length, 3, 300 + i);
        break;
      default:
        part = Periodic(length, 1 + i % 40, 300 + i);
        break;
    }
    mixed_kinds.insert(mixed_kinds.end(), part.begin(), part.end());
  }
  cases.push_back({"mixed kinds", mixed_kinds});
  // Runs of one byte between other bytes, and the zeros the ring starts with.
  Bytes runs;
  for (int i = 0; runs.size() < 80000; ++i) {
    runs.insert(runs.end(), static_cast<std::size_t>(1 + i % 37), static_cast<std::uint8_t>(i % 3));
  }
  cases.push_back({"runs", runs});
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.data.size()) + " bytes");
    const Bytes model = EncodeInMemory(c.data, 0, TreeEncode);
    ASSERT_EQ(ReferenceDecode(model), c.data) << "the model itself is wrong";
    EXPECT_TRUE(EncodeInMemory(c.data) == model) << "the streams differ";
  }
}

// Longer inputs go through the encoder in many stretches of keys, placed apart (on other cores
// where there are) and each after the keys in front of it: stretches of every length, more of
// them than are ever under way at once, and the kinds of input changing inside a stretch and
// across the seams between two.
TEST(LZEncode, WritesTheStreamOfTheTreeEncoderAcrossManyStretches) {
  Bytes data;
  for (std::uint32_t i = 0; data.size() < 1500000; ++i) {
    const std::size_t length = 3000 + (i * 2654435761U) % 60000;
    Bytes part;
    switch (i % 4) {
      case 0:
        part = ToBytes(IntelHexText(length, 500 + i));
        break;
      case 1:
        part = SmallAlphabet(length, 2 + i % 5, 500 + i);
        break;
      case 2:
        part = Periodic(length, 1 + i % 4100, 500 + i);
        break;
      default:
        part = RandomBytes(length, 500 + i);
        break;
    }
    data.insert(data.end(), part.begin(), part.end());
  }
  const Bytes model = EncodeInMemory(data, 0, TreeEncode);
  EXPECT_TRUE(EncodeInMemory(data) == model);
  EXPECT_TRUE(EncodeInMemory(data, 7777) == model) << "with blocks of 7777 bytes";
  // Below 16 KB the key order stays beside the encoding loop; from there on it goes in stretches.
  for (const std::size_t n : {16383, 16384, 16385, 40000}) {
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_TRUE(EncodeInMemory(part, 1000) == EncodeInMemory(part, 0, TreeEncode)) << n;
  }
}

// A block writer or reader that fails in the middle ends the encoding with its error; stretches
// still being placed are waited for or taken back, and the next encoding is whole.
TEST(LZEncode, AFailingBlockWriterOrReaderLeavesTheNextEncodingWhole) {
  const Bytes data = ToBytes(IntelHexText(900000, 77));
  const Bytes model = EncodeInMemory(data, 0, TreeEncode);
  for (const bool writer : {true, false}) {
    SCOPED_TRACE(writer ? "writer" : "reader");
    LZEngine engine;
    std::size_t position = 0;
    int blocks = 0;
    engine.BlockReader = [&](std::uint8_t* buffer) {
      if (!writer && ++blocks == 5) {
        throw std::runtime_error("the reader gives up");
      }
      const std::size_t n = std::min<std::size_t>(kBlockSize, data.size() - position);
      std::copy(data.begin() + static_cast<std::ptrdiff_t>(position),
                data.begin() + static_cast<std::ptrdiff_t>(position + n), buffer);
      position += n;
      return static_cast<std::int32_t>(n);
    };
    engine.BlockWriter = [&](const std::uint8_t*, std::int32_t count) {
      if (writer && ++blocks == 3) {
        throw std::runtime_error("the writer gives up");
      }
      return count;
    };
    engine.StartCoding();
    EXPECT_THROW(LZEncode(engine), std::runtime_error);
    EXPECT_TRUE(EncodeInMemory(data) == model);
  }
}

// The first keys are entered from the back (4077 down to 4060, then 4078), zeros followed by
// the start of the input; inputs of zeros and ones make them alike in every way.
TEST(LZEncode, WritesTheStreamOfTheTreeEncoderForEveryShortInputOfZerosAndOnes) {
  for (std::size_t n = 1; n <= 11; ++n) {
    for (std::uint32_t bits = 0; bits < (1U << n); ++bits) {
      Bytes data(n);
      for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(bits >> i & 1);
      }
      const Bytes model = EncodeInMemory(data, 0, TreeEncode);
      ASSERT_TRUE(EncodeInMemory(data) == model) << n << " bytes, bits " << bits;
    }
  }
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
