/*
 * Checks the step that turns a member of the program file into a firmware image in the run folder.
 * Each test builds a program with ProgramBytes, hands it to UseProgram, then calls ExtractMember
 * to copy the member out and UnpackMember to expand and check the copy. Both calls share members_,
 * which afterwards describes the image unpacked last. A bad member is refused in two ways:
 * EImageIncomplete when the expanded size is wrong, and a false return with a log line when the
 * content is not valid Intel HEX.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/members.h"
#include "payload/own_texts.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "payload_fixture.h"

namespace zan::testing {
namespace {

class UnpackTest : public PayloadTest {
 protected:
  // A log sink for calls whose messages do not matter to the test.
  static void Ignore(const std::string& /*line*/) {}
};

TEST_F(UnpackTest, ExpandsTheCopyIntoTheImageAndDeletesTheCopy) {
  const std::string boot_image = ":00000001FF\r\n";
  std::string main_image;
  // Each record is 45 bytes with its line end, so with the 13-byte end record the image has 3000 *
  // 45 + 13 = 135013 bytes, more than a 16-bit size could count.
  for (int i = 0; i < 3000; ++i) {
    main_image += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  }
  main_image += ":00000001FF\r\n";
  WriteFile(cwd_ / "BOOT.HEX", boot_image);
  WriteFile(cwd_ / "MAIN.HEX", main_image);
  lz::LZCompressFile((cwd_ / "BOOT.HEX").string(), (cwd_ / "boot.lz").string(), nullptr, nullptr);
  lz::LZCompressFile((cwd_ / "MAIN.HEX").string(), (cwd_ / "main.lz").string(), nullptr, nullptr);
  UseProgram(ProgramBytes(500, SoundPiece(), ReadFile(cwd_ / "boot.lz"), ReadFile(cwd_ / "main.lz"),
                          TTrailerConfig{}));

  ASSERT_TRUE(ExtractMember(MemberKind::kBoot, members_, config_, Ignore));
  EXPECT_TRUE(UnpackMember(MemberKind::kBoot, members_, config_, Ignore));
  EXPECT_EQ(ReadFile(Run() / "~1~Z~6~X.$$$"), boot_image);
  // Checked before the main member is unpacked, because that call overwrites image_size.
  EXPECT_EQ(members_.image_size, static_cast<std::int32_t>(boot_image.size()));

  ASSERT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Ignore));
  EXPECT_TRUE(UnpackMember(MemberKind::kMain, members_, config_, Ignore));
  EXPECT_EQ(ReadFile(Run() / "~1~Z~6~2.$$$"), main_image);
  EXPECT_EQ(members_.image_size, static_cast<std::int32_t>(main_image.size()));
  // The finished image is read-only, even for its owner.
  EXPECT_EQ(Mode(Run() / "~1~Z~6~2.$$$"), 0444U);
  // Both compressed copies are gone, and the boot image has survived the unpacking of the main
  // member.
  EXPECT_EQ(Names(Run()), (std::set<std::string>{"~1~Z~6~X.$$$", "~1~Z~6~2.$$$"}));
  EXPECT_EQ(members_.image_name, kMainImageName);

  DeleteTempFiles();
  EXPECT_TRUE(Names(Run()).empty());
}

// A member cut short expands to less than its header states: such an image must never reach
// the modem, so nothing of it is left behind.
TEST_F(UnpackTest, RefusesAMemberThatDoesNotExpandToItsStatedSize) {
  std::string image;
  // 2000 records of 45 bytes make 90000 bytes, without an end record. Whole, such a text would be
  // refused with false, so the exception expected below also shows that the size is checked before
  // the content.
  for (int i = 0; i < 2000; ++i) {
    image += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  }
  WriteFile(cwd_ / "MAIN.HEX", image);
  lz::LZCompressFile((cwd_ / "MAIN.HEX").string(), (cwd_ / "main.lz").string(), nullptr, nullptr);
  std::string member = ReadFile(cwd_ / "main.lz");
  member.resize(member.size() - 40);
  UseProgram(ProgramBytes(500, SoundPiece(), "", member, TTrailerConfig{}));

  // Extraction still succeeds, because the trailer records the length of the shortened member. The
  // cut only shows when the copy is expanded.
  ASSERT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Ignore));
  EXPECT_THROW(UnpackMember(MemberKind::kMain, members_, config_, Ignore), EImageIncomplete);
  EXPECT_TRUE(Names(Run()).empty());

  // Its message is the user's error box: in a German release, German.
  config_.LanguageIndex = 2;
  UseReleaseLanguage(config_.LanguageIndex);
  // The refused attempt left nothing in the run folder, so the member has to be copied out again.
  ASSERT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Ignore));
  try {
    UnpackMember(MemberKind::kMain, members_, config_, Ignore);
    ADD_FAILURE() << "the cut member was taken";
  } catch (const EImageIncomplete& error) {
    const std::string text = error.what();
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(text.rfind("Die Firmware konnte nicht vollständig entpackt werden: ", 0), 0u) << text;
    // The message also names the full size, here " von 90000 Bytes".
    EXPECT_NE(text.find(" von " + std::to_string(image.size()) + " Bytes"), std::string::npos)
        << text;
  }
  ForgetReleaseLanguage();
  EXPECT_TRUE(Names(Run()).empty());
}

// Only whole, valid Intel HEX becomes an image: anything else is refused with row 6 and -3
// before the boot loader is entered, and nothing of it is left.
TEST_F(UnpackTest, OnlyIntelHexBecomesAnImage) {
  // The checksum brings the sum of all bytes to zero modulo 256: 0x10 for the count plus 0x78 for
  // the data 0 to 15 is 0x88, and 0x88 + 0x78 = 0x100. The bad record in the table ends in 79
  // instead.
  const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  const std::string hex = record + record + ":00000001FF\r\n";
  const struct {
    const char* name;
    std::string image;
    bool compress;
    bool passes;
  } cases[] = {
      {"LZ member of HEX", hex, true, true},
      {"plain HEX member", hex, false, true},
      {"plain HEX with LF line ends", ":00000001FF\n", false, true},
      {"random bytes", RandomBytes(3000, 8), false, false},
      {"LZ member of random bytes", RandomBytes(3000, 9), true, false},
      {"HEX without its end record", record + record, true, false},
      {"HEX with a bad checksum",
       record + ":10000000000102030405060708090A0B0C0D0E0F79\r\n" + ":00000001FF\r\n", false,
       false},
      {"HEX cut by one byte", hex.substr(1), false, false},
  };
  for (const auto& c : cases) {
    ResetRunState();
    WriteFile(cwd_ / "MAIN.HEX", c.image);
    // Without compression the image itself is the member, so UnpackMember has to accept plain HEX
    // as well as LZ data.
    std::string member = c.image;
    if (c.compress) {
      lz::LZCompressFile((cwd_ / "MAIN.HEX").string(), (cwd_ / "main.lz").string(), nullptr,
                         nullptr);
      member = ReadFile(cwd_ / "main.lz");
    }
    UseProgram(ProgramBytes(100, SoundPiece(), "", member, TTrailerConfig{}));
    std::vector<std::string> log;
    const LogSink sink = [&log](const std::string& line) { log.push_back(line); };
    // Extraction gets the silent sink, so log holds only what UnpackMember reports.
    ASSERT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Ignore)) << c.name;
    if (c.passes) {
      EXPECT_TRUE(UnpackMember(MemberKind::kMain, members_, config_, sink)) << c.name;
      EXPECT_TRUE(log.empty()) << c.name;
      ASSERT_TRUE(members_.image_file.is_open()) << c.name;
      // The image stays open and stands at its first byte, ready to be read from the start.
      EXPECT_EQ(members_.image_file.Position(), 0) << c.name;
      EXPECT_EQ(members_.image_size, static_cast<std::int32_t>(c.image.size())) << c.name;
      EXPECT_EQ(ReadFile(Run() / "~1~Z~6~2.$$$"), c.image) << c.name;
    } else {
      EXPECT_FALSE(UnpackMember(MemberKind::kMain, members_, config_, sink)) << c.name;
      EXPECT_EQ(log,
                std::vector<std::string>{"Flash data integrity check failed.  Failure code  -3"})
          << c.name;
      EXPECT_FALSE(members_.image_file.is_open()) << c.name;
      EXPECT_TRUE(Names(Run()).empty()) << c.name;
    }
    // Removes the image of a passing case, which would otherwise still be in the run folder when
    // the next case begins.
    DeleteTempFiles();
  }
}

}  // namespace
}  // namespace zan::testing
