// The decoding loop: crafted streams with known output, random streams against the plain
// byte-at-a-time model, and the blocks the writer receives.

#include <gtest/gtest.h>

#include <random>

#include "tests/lz/lz_test_support.h"

namespace zan::lz::test {
namespace {

// `what` names the case in a failure message; `expected` is the full output for `stream`.
struct DecodeCase {
  const char* what;
  Bytes stream;
  Bytes expected;
};

Bytes Repeat(const std::string& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) {
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// References name absolute positions in a ring of 4096 bytes. Output is written from 4078 on and
// goes on at 0 after 4095; positions not yet written read as zero. The expected texts follow from
// these rules alone.
std::vector<DecodeCase> CraftedCases() {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQR";  // 18 bytes: fills 4078 to 4095
  std::vector<DecodeCase> cases;
  cases.push_back({"empty stream", {}, {}});
  cases.push_back({"lone flag byte", {0x00}, {}});
  cases.push_back({"literals", StreamBuilder().Literals("abc").Build(), ToBytes("abc")});
  // Eight literals complete the first group. The 0xFF then announces eight more that never come,
  // which must add no output.
  cases.push_back({"ends right after a flag byte",
                   [] {
                     Bytes s = StreamBuilder().Literals("12345678").Build();
                     s.push_back(0xFF);
                     return s;
                   }(),
                   ToBytes("12345678")});
  // A reference takes two bytes; with the second one missing it must produce nothing, not a
  // partial copy.
  cases.push_back({"ends after the first byte of a reference",
                   [] {
                     Bytes s = StreamBuilder().Literal('x').Reference(4078, 18).Build();
                     s.pop_back();
                     return s;
                   }(),
                   ToBytes("x")});
  // Reads 4060 to 4077, the 18 positions just in front of the first one written.
  cases.push_back({"first item refers into the zero area",
                   StreamBuilder().Reference(4060, 18).Build(), Bytes(18, 0)});
  cases.push_back({"never written positions read as zero",
                   StreamBuilder().Literal('a').Reference(100, 5).Literal('b').Build(),
                   Concat({ToBytes("a"), Bytes(5, 0), ToBytes("b")})});
  // The z lies at 4078. The copy reads zeros at 4076 and 4077, then the z, then the three bytes it
  // has itself just written at 4079 to 4081. The length 7 is given because the text contains NUL
  // bytes.
  cases.push_back({"zero area then the bytes being written",
                   StreamBuilder().Literal('z').Reference(4076, 6).Build(),
                   ToBytes(std::string("z\0\0z\0\0z", 7))});
  cases.push_back({"reference to r - 1 of length 18 repeats the literal",
                   StreamBuilder().Literal('x').Reference(4078, 18).Build(), Bytes(19, 'x')});
  // Three literals and 18 copied bytes make 21, seven times "abc"; from the fourth byte on, the
  // copy reads its own output.
  cases.push_back({"overlapping copy with a period of three",
                   StreamBuilder().Literals("abc").Reference(4078, 18).Build(), Repeat("abc", 7)});
  // The alphabet ends at 4095, so S and T lie at 0 and 1; the four bytes from 4094 are Q, R, S and
  // T.
  cases.push_back({"source range passes position 4095",
                   StreamBuilder().Literals(alphabet + "ST").Reference(4094, 4).Build(),
                   ToBytes(alphabet + "ST" + "QRST")});
  // Sixteen literals end at 4093, so ABCDE goes to 4094, 4095, 0, 1 and 2. The reference to 0 then
  // finds CDE, which shows that the write position wrapped.
  cases.push_back(
      {"write position passes 4095",
       StreamBuilder().Literals(alphabet.substr(0, 16)).Reference(4078, 5).Reference(0, 3).Build(),
       ToBytes(alphabet.substr(0, 16) + "ABCDE" + "CDE")});
  return cases;
}

TEST(LZDecode, CraftedStreamsGiveTheirOutput) {
  for (const DecodeCase& c : CraftedCases()) {
    SCOPED_TRACE(c.what);
    // Checking the model against the hand-made output first tells a wrong expectation from a wrong
    // decoder.
    EXPECT_EQ(ReferenceDecode(c.stream), c.expected) << "the model disagrees";
    EXPECT_EQ(DecodeInMemory(c.stream), c.expected);
    EXPECT_EQ(DecodeInMemory(c.stream, 1), c.expected) << "one byte per block";
  }
}

// Random streams exercise every item form, the wrap of both ring positions, the groups that
// straddle input blocks and the references that straddle output blocks.
TEST(LZDecode, RandomStreamsMatchTheByteAtATimeModel) {
  // The fixed seed makes each run use the same streams, so the round number in the trace is enough
  // to find a failure again.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    // 250 short streams of 0 to 699 bytes, where ends and small sizes matter, then 50 of 20000 to
    // 79999 bytes, long enough to go round the ring.
    const std::size_t size = round < 250 ? random() % 700 : 20000 + random() % 60000;
    Bytes stream = RandomBytes(size, static_cast<std::uint32_t>(round));
    if (round % 3 == 0) {
      // Mostly literals, so that references point at bytes written before.
      for (std::size_t i = 0; i < stream.size(); i += 17) {
        // A set flag bit means a literal. 0xEE sets six of the eight bits, so a byte read as a
        // flag byte announces at least six literals; bits 0 and 4 stay random.
        stream[i] |= 0xEE;
      }
    }
    const std::size_t chunk = round % 4 == 0 ? 1 + random() % 40 : 0;
    SCOPED_TRACE("round " + std::to_string(round) + ", chunk " + std::to_string(chunk));
    ASSERT_EQ(DecodeInMemory(stream, chunk), ReferenceDecode(stream));
  }
}

// `counts` lists the size of each call to the writer, in order.
struct BlockCase {
  std::size_t output_size;
  std::vector<std::int32_t> counts;
};

// The writer gets one final call with the rest even when that is 0: 32000 bytes arrive as 32000
// and 0, and an empty output as a single 0.
TEST(LZDecode, OutputReachesTheWriterInBlocksOf32000AndARest) {
  const BlockCase cases[] = {
      {0, {0}},
      {31999, {31999}},
      {32000, {32000, 0}},
      {64000, {32000, 32000, 0}},
      {64001, {32000, 32000, 1}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.output_size);
    StreamBuilder builder;
    std::size_t left = c.output_size;
    while (left >= 3) {
      const std::size_t n = std::min<std::size_t>(left, 18);
      // A reference copies at least 3 bytes, so a rest of 1 or 2 must not remain. With 19 left,
      // taking 18 would leave 1, so it takes 16 and leaves 3.
      const std::size_t length = n == left || left - n >= 3 ? n : left - 3;
      // The ring holds nothing but zeros here, so any position would do; the test looks at sizes
      // only.
      builder.Reference(0, static_cast<int>(length));
      left -= length;
    }
    // Serves sizes of 1 and 2; from 3 upwards the loop above ends at exactly 0.
    for (; left > 0; --left) {
      builder.Literal(0);
    }
    // The output blocks must be the same however the input is cut.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
      std::vector<std::int32_t> counts;
      const Bytes out = DecodeInMemory(builder.Build(), chunk, &counts);
      EXPECT_EQ(out.size(), c.output_size);
      EXPECT_EQ(counts, c.counts);
    }
  }
}

// The ten literals fill one group and two items of the next, so the decoder runs out of input
// inside a group and asks again. The second call returns 0, and a third would show up in `calls`.
TEST(LZDecode, StopsAtTheFirstEmptyBlockAndAsksNoMore) {
  LZEngine engine;
  const Bytes stream = StreamBuilder().Literals("abcdefghij").Build();
  int calls = 0;
  engine.BlockReader = [&](std::uint8_t* buffer) {
    ++calls;
    if (calls == 1) {
      std::copy(stream.begin(), stream.end(), buffer);
      return static_cast<std::int32_t>(stream.size());
    }
    return 0;
  };
  Bytes out;
  engine.BlockWriter = [&](const std::uint8_t* buffer, std::int32_t count) {
    out.insert(out.end(), buffer, buffer + count);
    return count;
  };
  engine.StartCoding();
  LZDecode(engine);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(out, ToBytes("abcdefghij"));
}

}  // namespace
}  // namespace zan::lz::test
