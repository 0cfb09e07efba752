#include <gtest/gtest.h>

#include "lz/lz.h"
#include "payload/config.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "payload_fixture.h"

namespace zan::testing {
namespace {

class UnpackTest : public PayloadTest {
 protected:
  static void Ignore(const std::string& /*line*/) {}
};

TEST_F(UnpackTest, ExpandsTheCopyIntoTheImageAndDeletesTheCopy) {
  const std::string boot_image = ":00000001FF\r\n";
  std::string main_image;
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

  ASSERT_EQ(ExtractMember(MemberKind::kBoot, Ignore), kStateUnpackBoot);
  EXPECT_EQ(UnpackMember(MemberKind::kBoot), kStateBootUnpacked);
  EXPECT_EQ(ReadFile(drive_c_ / "~1~Z~6~X.$$$"), boot_image);
  EXPECT_EQ(ImageSize, static_cast<std::int32_t>(boot_image.size()));

  ASSERT_EQ(ExtractMember(MemberKind::kMain, Ignore), kStateUnpackMain);
  EXPECT_EQ(UnpackMember(MemberKind::kMain), kStateMainUnpacked);
  EXPECT_EQ(ReadFile(drive_c_ / "~1~Z~6~2.$$$"), main_image);
  EXPECT_EQ(ImageSize, static_cast<std::int32_t>(main_image.size()));
  EXPECT_EQ(Mode(drive_c_ / "~1~Z~6~2.$$$"), 0444U);
  EXPECT_EQ(Names(drive_c_), (std::set<std::string>{"~1~Z~6~X.$$$", "~1~Z~6~2.$$$"}));
  EXPECT_EQ(CurrentImageName, kMainImageName);

  DeleteTempFiles();
  EXPECT_TRUE(Names(drive_c_).empty());
}

// A member cut short expands to less than its header states: such an image must never reach
// the modem, so nothing of it is left behind.
TEST_F(UnpackTest, RefusesAMemberThatDoesNotExpandToItsStatedSize) {
  std::string image;
  for (int i = 0; i < 2000; ++i) {
    image += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  }
  WriteFile(cwd_ / "MAIN.HEX", image);
  lz::LZCompressFile((cwd_ / "MAIN.HEX").string(), (cwd_ / "main.lz").string(), nullptr, nullptr);
  std::string member = ReadFile(cwd_ / "main.lz");
  member.resize(member.size() - 40);
  UseProgram(ProgramBytes(500, SoundPiece(), "", member, TTrailerConfig{}));

  ASSERT_EQ(ExtractMember(MemberKind::kMain, Ignore), kStateUnpackMain);
  EXPECT_THROW(UnpackMember(MemberKind::kMain), EImageIncomplete);
  EXPECT_TRUE(Names(drive_c_).empty());
}

}  // namespace
}  // namespace zan::testing
