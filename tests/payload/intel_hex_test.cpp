/*
 * Checks CheckIntelHex with short texts built from a few records. Accepted input gives ok, a
 * record count and a normalised copy with CR LF after each record; refused input gives a line
 * number counted from 1, a reason and an empty normalised text. Each case is one call on its own
 * string, so no state passes between them.
 */
#include "payload/intel_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace zan {
namespace {

// The checksum brings the sum of the record's bytes to zero modulo 256: 04 + 01 + 02 + 03 + 04 is
// 0E, and 100 - 0E is F2 in hex.
const char kData[] = ":0400000001020304F2";  // four data bytes at 0000
const char kSegment[] = ":020000040001F9";   // extended linear address 0001
const char kEnd[] = ":00000001FF";

TEST(IntelHex, GoodTextsComeBackWithCrLfLineEnds) {
  const std::string expected = std::string(kSegment) + "\r\n" + kData + "\r\n" + kEnd + "\r\n";
  for (const std::string& text : {
           std::string(kSegment) + "\n" + kData + "\n" + kEnd + "\n",
           std::string(kSegment) + "\r\n" + kData + "\r\n" + kEnd + "\r\n",
           std::string(kSegment) + "\n" + kData + "\r\n" + kEnd,  // mixed, no final line end
       }) {
    const IntelHexCheck check = CheckIntelHex(text);
    ASSERT_TRUE(check.ok) << check.line << ": " << check.reason;
    EXPECT_EQ(check.normalised, expected);
    EXPECT_EQ(check.records, 3U);
  }
  // Lower-case digits pass too, and so does a text without an address record.
  const IntelHexCheck lower = CheckIntelHex(":0400000001020304f2\n:00000001ff\n");
  EXPECT_TRUE(lower.ok) << lower.reason;
}

TEST(IntelHex, BadRecordsAreRefusedWithLineAndReason) {
  // Records meant to fail a later check carry a fitting checksum, as in 01 + 01 + FE = 100 hex for
  // the end record with data. In the record with count 05 the checksum no longer fits either, so
  // the count has to be reported first.
  const struct {
    std::string text;
    std::size_t line;
    const char* reason;
  } cases[] = {
      {"", 1, "no end record"},
      {std::string(kData) + "\n", 2, "no end record"},
      {std::string(kData) + "\n0400000001020304F2\n" + kEnd, 2, "must begin with ':'"},
      {std::string(kData) + "\n:04000000010203G4F2\n" + kEnd, 2, "unexpected character"},
      {std::string(kData) + " \n" + kEnd, 1, "unexpected character"},
      {":0400000001020304F\n" + std::string(kEnd), 1, "odd number of hex digits"},
      {":00000001\n", 1, "too short"},
      {":0500000001020304F2\n" + std::string(kEnd), 1, "byte count 05"},
      {":0400000001020304F3\n" + std::string(kEnd), 1, "checksum F3 should be F2"},
      {":00000006FA\n" + std::string(kEnd), 1, "unknown record type 06"},
      {":0100000100FE\n", 1, "record type 01 must carry 0"},
      {":03000004000100F8\n" + std::string(kEnd), 1, "record type 04 must carry 2"},
      {std::string(kData) + "\n\n" + kEnd, 2, "empty line"},
      {std::string(kEnd) + "\n" + kEnd + "\n", 2, "text after the end record"},
      {std::string(kEnd) + "\n" + kData + "\n", 2, "text after the end record"},
      {std::string(kEnd) + "\n\n", 2, "text after the end record"},
      {std::string(kData) + "\r\r\n" + kEnd, 1, "unexpected character"},
  };
  for (const auto& c : cases) {
    const IntelHexCheck check = CheckIntelHex(c.text);
    EXPECT_FALSE(check.ok) << c.text;
    EXPECT_EQ(check.line, c.line) << c.text;
    EXPECT_NE(check.reason.find(c.reason), std::string::npos)
        << c.text << " gave: " << check.reason;
    EXPECT_TRUE(check.normalised.empty());
  }
}

}  // namespace
}  // namespace zan
