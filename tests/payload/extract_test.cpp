#include <gtest/gtest.h>

#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "payload_fixture.h"
#include "platform/file.h"

namespace zan::testing {
namespace {

class ExtractTest : public PayloadTest {
 protected:
  LogSink Log() {
    return [this](const std::string& line) { log_.push_back(line); };
  }
  std::vector<std::string> log_;
};

TEST_F(ExtractTest, CopiesEachMemberWithItsExactLength) {
  const struct {
    std::size_t boot;
    std::size_t main;
  } cases[] = {{0, 186994}, {5000, 20000}, {20000, 4096}, {4096, 5000}};
  for (const auto& c : cases) {
    ResetRunState();
    log_.clear();
    DeleteTempFiles();
    const std::string boot = RandomBytes(c.boot, 11);
    const std::string main = RandomBytes(c.main, 12);
    UseProgram(ProgramBytes(3000, SoundPiece(), boot, main, TTrailerConfig{}));

    if (c.boot > 0) {
      EXPECT_EQ(ExtractMember(MemberKind::kBoot, Log()), kStateUnpackBoot);
      EXPECT_EQ(CurrentCopyName, kBootCopyName);
      EXPECT_EQ(CurrentImageName, kBootImageName);
      EXPECT_EQ(ReadFile(drive_c_ / "~1~Z~6~Z.$$$"), boot);
      EXPECT_EQ(Mode(drive_c_ / "~1~Z~6~Z.$$$"), 0444U);
    }
    EXPECT_EQ(ExtractMember(MemberKind::kMain, Log()), kStateUnpackMain);
    EXPECT_EQ(CurrentCopyName, kMainCopyName);
    EXPECT_EQ(CurrentImageName, kMainImageName);
    EXPECT_EQ(ReadFile(drive_c_ / "~1~Z~6~1.$$$"), main) << c.main;
    EXPECT_EQ(Mode(drive_c_ / "~1~Z~6~1.$$$"), 0444U);

    std::vector<std::string> expected;
    if (c.boot > 0) {
      expected.push_back("Flash data integrity check passed..  (1)");
    }
    expected.push_back("Flash data integrity check passed..  (2)");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(Names(drive_c_).count("~1~Z~6~Z.$$$"), c.boot > 0 ? 1U : 0U);
  }
}

TEST_F(ExtractTest, UnreadableProgramFileLogsRowSixWithMinusOne) {
  LanguageIndex = 2;
  ExeName = (cwd_ / "missing.exe").string();
  EXPECT_EQ(ExtractMember(MemberKind::kMain, Log()), kStateFinal);
  EXPECT_EQ(ExtractMember(MemberKind::kBoot, Log()), kStateFinal);
  const std::string german_six = CatalogueText(6, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{german_six + " -1", german_six + " -1"}));
  EXPECT_TRUE(Names(drive_c_).empty());
  EXPECT_TRUE(Names(cwd_).empty());

  ExtractSound(Log());
  EXPECT_EQ(log_.size(), 2U);
  EXPECT_TRUE(Names(cwd_).empty());
}

TEST_F(ExtractTest, LengthsOutsideTheFileAreAMalformedPayload) {
  UseProgram(ProgramBytes(0, "", "", RandomBytes(1000, 3), TTrailerConfig{}));
  EXPECT_EQ(Published.MainLength, 1000);
  // The program file is just the member and the trailer: the main member fits, the sound does
  // not. Now make the lengths reach before the start of the file.
  Published.MainLength = 1194;
  EXPECT_EQ(ExtractMember(MemberKind::kMain, Log()), kStateFinal);
  Published.MainLength = 1000;
  Published.BootLength = 1;
  EXPECT_EQ(ExtractMember(MemberKind::kBoot, Log()), kStateFinal);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Flash data integrity check failed.  Failure code  -2",
                                      "Flash data integrity check failed.  Failure code  -2"}));
  EXPECT_TRUE(Names(drive_c_).empty());

  DebugMode = true;
  ExtractSound(Log());
  EXPECT_EQ(log_.size(), 2U);
  EXPECT_EQ(Names(cwd_), std::set<std::string>{"program.exe"});

  // The main member alone still comes out.
  Published.BootLength = 0;
  log_.clear();
  EXPECT_EQ(ExtractMember(MemberKind::kMain, Log()), kStateUnpackMain);
  EXPECT_EQ(std::filesystem::file_size(drive_c_ / "~1~Z~6~1.$$$"), 1000U);
}

TEST_F(ExtractTest, SoundIsWrittenToTheCurrentDirectory) {
  const std::string sound = SoundPiece();
  UseProgram(
      ProgramBytes(2000, sound, RandomBytes(5000, 1), RandomBytes(20000, 2), TTrailerConfig{}));
  ExtractSound(Log());
  EXPECT_TRUE(log_.empty());
  const std::string written = ReadFile(cwd_ / kSoundFileName);
  EXPECT_EQ(written.size(), 27958U);
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_EQ(written, sound);
  EXPECT_EQ(Mode(cwd_ / kSoundFileName), 0444U);

  // Debug mode announces it; an existing read-only file is cleared away first by the clean-up.
  DeleteTempFiles();
  DebugMode = true;
  ExtractSound(Log());
  EXPECT_EQ(log_, std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(ReadFile(cwd_ / kSoundFileName), sound);
}

TEST_F(ExtractTest, PlantedLinkInTheDriveCFolderIsNotFollowed) {
  UseProgram(ProgramBytes(10, SoundPiece(), "", RandomBytes(300, 4), TTrailerConfig{}));
  WriteFile(root_ / "victim", "precious");
  std::filesystem::create_directory(drive_c_);
  std::filesystem::create_symlink(root_ / "victim", drive_c_ / "~1~Z~6~1.$$$");
  EXPECT_THROW(ExtractMember(MemberKind::kMain, Log()), platform::FileError);
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");

  std::filesystem::create_symlink(root_ / "victim", cwd_ / kSoundFileName);
  EXPECT_THROW(ExtractSound(Log()), platform::FileError);
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
}

}  // namespace
}  // namespace zan::testing
