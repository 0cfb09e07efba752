// The member header, the member test and the packed DOS date.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/lz/lz_test_support.h"

namespace zan::lz::test {
namespace {

// Gives the encoded header as a growable vector, so that the cases below can cut it short,
// lengthen it or change single bytes. Its 43 bytes are: name length at 0, name from 1, sizes at 13
// and 17, date at 21, version length at 25, version from 26, signature length at 34, signature
// from 35.
Bytes ValidHeader() {
  const HeaderBytes head = MemberHeader("AK_ZAN_K.HEX", 438079, kStoredDate).Encode();
  return Bytes(head.begin(), head.end());
}

TEST(TLZHeader, FieldsSitAtTheirOffsetsLittleEndian) {
  TLZHeader header = MemberHeader("AK_ZAN_K.HEX", 438079, kStoredDate);
  header.CompressedSize = 186951;
  const HeaderBytes bytes = header.Encode();
  EXPECT_EQ(bytes[0], 12);
  EXPECT_EQ(std::memcmp(bytes.data() + 1, "AK_ZAN_K.HEX", 12), 0);
  EXPECT_EQ(bytes[13] | bytes[14] << 8 | bytes[15] << 16 | bytes[16] << 24, 438079);
  EXPECT_EQ(bytes[17] | bytes[18] << 8 | bytes[19] << 16 | bytes[20] << 24, 186951);
  // Shifting promotes the bytes to int; the cast keeps the comparison with the packed date
  // unsigned.
  EXPECT_EQ(
      static_cast<std::uint32_t>(bytes[21] | bytes[22] << 8 | bytes[23] << 16 | bytes[24] << 24),
      kStoredDate);
  EXPECT_EQ(bytes[25], 1);
  EXPECT_EQ(bytes[26], '0');
  for (int i = 27; i < 34; ++i) {
    EXPECT_EQ(bytes[i], 0) << "behind the version text, offset " << i;
  }
  EXPECT_EQ(bytes[34], 8);
  EXPECT_EQ(std::memcmp(bytes.data() + 35, "aQuarnM#", 8), 0);

  const TLZHeader back = TLZHeader::Decode(bytes);
  EXPECT_EQ(back.FileName, "AK_ZAN_K.HEX");
  EXPECT_EQ(back.UncompressedSize, 438079);
  EXPECT_EQ(back.CompressedSize, 186951);
  EXPECT_EQ(back.FileDate, kStoredDate);
  EXPECT_EQ(back.Version, "0");
  EXPECT_EQ(back.Signature, "aQuarnM#");
}

// Each text field has a length byte in front of a fixed space, and Decode limits that length to
// the space. The name is cut to 12 characters and the version to 8, so 200 becomes 8 and takes in
// the zero padding. Without the limit, a length of 255 at offset 34 would read up to offset 289 of
// a 43-byte header.
TEST(TLZHeader, LengthBytesAboveTheFieldAreCutToIt) {
  HeaderBytes bytes{};
  const Bytes valid = ValidHeader();
  std::copy(valid.begin(), valid.end(), bytes.begin());
  bytes[0] = 255;   // the name would run over the sizes
  bytes[25] = 200;  // the version over the signature
  bytes[34] = 255;  // the signature past the end of the header
  const TLZHeader header = TLZHeader::Decode(bytes);
  EXPECT_EQ(header.FileName, "AK_ZAN_K.HEX");
  EXPECT_EQ(header.Version.size(), 8U);
  EXPECT_EQ(header.Signature, "aQuarnM#");
}

struct MemberCase {
  const char* what;
  Bytes bytes;
  bool member;
};

// The expected results show what decides: 43 bytes present, a name length other than 0, a
// signature length of exactly 8 and the exact signature characters. A name length of 13 passes,
// although the field holds only 12, because Decode cuts it later.
std::vector<MemberCase> MemberCases() {
  const Bytes valid = ValidHeader();
  const auto changed = [&](std::size_t offset, std::uint8_t value) {
    Bytes b = valid;
    b[offset] = value;
    return b;
  };
  Bytes with_stream = valid;
  with_stream.insert(with_stream.end(), {0xFF, 'a', 'b'});
  return {
      {"empty file", {}, false},
      {"42 bytes of a valid header", Bytes(valid.begin(), valid.end() - 1), false},
      {"43-byte header", valid, true},
      {"header and stream", with_stream, true},
      {"name length 0", changed(0, 0), false},
      {"name length 13", changed(0, 13), true},
      {"signature length 7", changed(34, 7), false},
      {"signature length 9", changed(34, 9), false},
      {"other signature characters", changed(42, '$'), false},
      {"lower-case signature", changed(35, 'A'), false},
      {"sizes, date and version are not checked",
       [&] {
         Bytes b = valid;
         // The end of the range is exclusive, so offset 34, the signature length, keeps its 8. The
         // version length at 25 is overwritten too and does not matter.
         std::fill(b.begin() + 13, b.begin() + 34, 0xEE);
         return b;
       }(),
       true},
  };
}

TEST(IsLZMember, AnswersFromTheFirst43BytesAndKeepsThePosition) {
  TempDir dir;
  for (const MemberCase& c : MemberCases()) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "f", c.bytes);
    platform::File file = platform::File::OpenRead(dir / "f");
    // Starting at 5 shows that the test reads from offset 0 wherever the file stands and then goes
    // back. The minimum gives position 0 for the empty file.
    const std::int64_t at = std::min<std::int64_t>(5, static_cast<std::int64_t>(c.bytes.size()));
    file.Seek(at, platform::Whence::kBegin);
    HeaderBytes header{};
    EXPECT_EQ(IsLZMember(file, header), c.member);
    EXPECT_EQ(file.Position(), at);
  }
}

TEST(DosDateTime, PacksLocalTimeAndBack) {
  std::tm local{};
  local.tm_year = 98;
  local.tm_mon = 1;
  local.tm_mday = 17;
  local.tm_hour = 14;
  local.tm_min = 11;
  local.tm_sec = 57;  // DOS keeps seconds in steps of two
  // A negative value lets mktime decide whether daylight saving time applies, so the result does
  // not depend on the time zone of the machine.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  EXPECT_EQ(DosDateTimeFromTime(when), kStoredDate);
  // Second 57 is stored as 57 / 2 = 28 and comes back as 56, one second early.
  EXPECT_EQ(TimeFromDosDateTime(kStoredDate), when - 1);

  EXPECT_EQ(DosDateTimeFromTime(0), 0x00210000U) << "before 1980: 1 January 1980";
  // The bit fields can hold values that no calendar has. mktime alone would quietly turn 30
  // February 1998 into 2 March, so such dates have to give -1 instead of a shifted time.
  const std::uint32_t invalid[] = {0,                                            // month and day 0
                                   kStoredDate & ~(0x1FU << 16),                 // day 0
                                   (18U << 9 | 13U << 5 | 1U) << 16,             // month 13
                                   (18U << 9 | 2U << 5 | 30U) << 16,             // 30 February
                                   (18U << 9 | 2U << 5 | 1U) << 16 | 24U << 11,  // hour 24
                                   (18U << 9 | 2U << 5 | 1U) << 16 | 30U};       // 60 seconds
  for (const std::uint32_t dos : invalid) {
    EXPECT_EQ(TimeFromDosDateTime(dos), static_cast<std::time_t>(-1)) << std::hex << dos;
  }
}

}  // namespace
}  // namespace zan::lz::test
