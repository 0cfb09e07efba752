/*
 * Builds program files out of a sound, a boot and a main member plus a trailer, then checks what
 * ExtractMember and ExtractSound write to the run folder and to the log. UseProgram comes first,
 * since it makes the file current and publishes its lengths in the configuration, from which the
 * members are located. Failures are told apart by the number in the log: -1 for a program file
 * that cannot be read, -2 for lengths that do not fit it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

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
  // The sink keeps a pointer to this test object and appends to log_, so it must not be used after
  // the test ends.
  LogSink Log() {
    return [this](const std::string& line) { log_.push_back(line); };
  }
  std::vector<std::string> log_;
};

TEST_F(ExtractTest, CopiesEachMemberWithItsExactLength) {
  // A boot length of 0 stands for a program without a boot member; the other rows vary which of
  // the two is longer.
  const struct {
    std::size_t boot;
    std::size_t main;
  } cases[] = {{0, 186994}, {5000, 20000}, {20000, 4096}, {4096, 5000}};
  for (const auto& c : cases) {
    ResetRunState();
    log_.clear();
    // Without this, a copy left by the row before could satisfy the checks below.
    DeleteTempFiles();
    // Boot and main get different seeds, so that a mix-up of the two shows in their bytes and not
    // just in their lengths.
    const std::string boot = RandomBytes(c.boot, 11);
    const std::string main = RandomBytes(c.main, 12);
    UseProgram(ProgramBytes(3000, SoundPiece(), boot, main, TTrailerConfig{}));

    if (c.boot > 0) {
      EXPECT_TRUE(ExtractMember(MemberKind::kBoot, members_, config_, Log()));
      // The names in members_ follow the latest extraction: boot here, main further down.
      EXPECT_EQ(members_.copy_name, kBootCopyName);
      EXPECT_EQ(members_.image_name, kBootImageName);
      EXPECT_EQ(ReadFile(Run() / "~1~Z~6~Z.$$$"), boot);
      EXPECT_EQ(Mode(Run() / "~1~Z~6~Z.$$$"), 0444U);
    }
    EXPECT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
    EXPECT_EQ(members_.copy_name, kMainCopyName);
    EXPECT_EQ(members_.image_name, kMainImageName);
    EXPECT_EQ(ReadFile(Run() / "~1~Z~6~1.$$$"), main) << c.main;
    EXPECT_EQ(Mode(Run() / "~1~Z~6~1.$$$"), 0444U);

    // The number in brackets tells the member: 1 for boot, 2 for main. A row without boot expects
    // the second line alone.
    std::vector<std::string> expected;
    if (c.boot > 0) {
      expected.push_back("Flash data integrity check passed..  (1)");
    }
    expected.push_back("Flash data integrity check passed..  (2)");
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(Names(Run()).count("~1~Z~6~Z.$$$"), c.boot > 0 ? 1U : 0U);
  }
}

// Also shows that a failed extraction leaves no file behind, neither in the run folder nor in the
// current directory.
TEST_F(ExtractTest, UnreadableProgramFileLogsRowSixWithMinusOne) {
  config_.LanguageIndex = 2;
  config_.ExeName = (cwd_ / "missing.exe").string();
  EXPECT_FALSE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
  EXPECT_FALSE(ExtractMember(MemberKind::kBoot, members_, config_, Log()));
  const std::string german_six = CatalogueText(CatalogueRow::kIntegrityFailed, 2);
  EXPECT_EQ(log_, (std::vector<std::string>{german_six + " -1", german_six + " -1"}));
  EXPECT_TRUE(Names(Run()).empty());
  EXPECT_TRUE(Names(cwd_).empty());

  // The sound fails silently: the log keeps its two lines.
  ExtractSound(config_, Log());
  EXPECT_EQ(log_.size(), 2U);
  EXPECT_TRUE(Names(cwd_).empty());
}

TEST_F(ExtractTest, LengthsOutsideTheFileAreAMalformedPayload) {
  UseProgram(ProgramBytes(0, "", "", RandomBytes(1000, 3), TTrailerConfig{}));
  EXPECT_EQ(config_.Published.MainLength, 1000);
  // The program file is just the member and the trailer: the main member fits, the sound does
  // not. Now make the lengths reach before the start of the file.
  config_.Published.MainLength = 1194;
  // 1194 bytes are asked for where 1000 precede the trailer.
  EXPECT_FALSE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
  config_.Published.MainLength = 1000;
  // The boot member lies before the main one, so 1000 + 1 bytes would be needed and the file is
  // one short.
  config_.Published.BootLength = 1;
  EXPECT_FALSE(ExtractMember(MemberKind::kBoot, members_, config_, Log()));
  EXPECT_EQ(log_,
            (std::vector<std::string>{"Flash data integrity check failed.  Failure code  -2",
                                      "Flash data integrity check failed.  Failure code  -2"}));
  EXPECT_TRUE(Names(Run()).empty());

  // Even in debug mode a sound that does not fit is neither announced nor written, so the log
  // stays at two lines.
  config_.DebugMode = true;
  ExtractSound(config_, Log());
  EXPECT_EQ(log_.size(), 2U);
  EXPECT_TRUE(Names(Run()).empty());

  // The main member alone still comes out.
  config_.Published.BootLength = 0;
  log_.clear();
  // A missing sound does not hold up the main member.
  EXPECT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
  EXPECT_EQ(std::filesystem::file_size(Run() / "~1~Z~6~1.$$$"), 1000U);
}

TEST_F(ExtractTest, SoundIsWrittenToTheRunFolderNotTheCurrentDirectory) {
  const std::string sound = SoundPiece();
  UseProgram(
      ProgramBytes(2000, sound, RandomBytes(5000, 1), RandomBytes(20000, 2), TTrailerConfig{}));
  ExtractSound(config_, Log());
  // Outside debug mode a successful sound extraction logs nothing, unlike a member.
  EXPECT_TRUE(log_.empty());
  const std::string written = ReadFile(Run() / kSoundFileName);
  EXPECT_EQ(written.size(), 27958U);
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_EQ(written, sound);
  EXPECT_EQ(Mode(Run() / kSoundFileName), 0444U);

  // Debug mode announces it; an existing read-only file is cleared away first by the clean-up.
  DeleteTempFiles();
  config_.DebugMode = true;
  ExtractSound(config_, Log());
  EXPECT_EQ(log_, std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(ReadFile(Run() / kSoundFileName), sound);
  // The current directory still holds just the program file.
  EXPECT_EQ(Names(cwd_), std::set<std::string>{"program.exe"});
}

// Whatever is found under a temporary name (a symbolic link, a hard link to a file of the
// user's, a FIFO) is taken away, never written through, and the new file is the run's own.
TEST_F(ExtractTest, PlantedNamesAreReplacedNeverWrittenThrough) {
  const std::string member = RandomBytes(300, 4);
  UseProgram(ProgramBytes(10, SoundPiece(), "", member, TTrailerConfig{}));
  WriteFile(root_ / "victim", "precious");
  ::chmod((root_ / "victim").c_str(), 0600);
  // Each row plants another kind of obstacle at the path it is given. A plain open for writing
  // would follow the symbolic link, change the file shared by the hard link, or wait at the FIFO
  // for a reader.
  const struct {
    const char* kind;
    std::function<void(const std::filesystem::path&)> plant;
  } plants[] = {
      {"symlink", [&](const auto& at) { std::filesystem::create_symlink(root_ / "victim", at); }},
      {"hard link",
       [&](const auto& at) { std::filesystem::create_hard_link(root_ / "victim", at); }},
      {"fifo", [](const auto& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& plant : plants) {
    plant.plant(Run() / "~1~Z~6~1.$$$");
    plant.plant(Run() / kSoundFileName);
    EXPECT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Log())) << plant.kind;
    ExtractSound(config_, Log());
    EXPECT_EQ(ReadFile(Run() / "~1~Z~6~1.$$$"), member) << plant.kind;
    EXPECT_EQ(ReadFile(Run() / kSoundFileName).size(), 27958U) << plant.kind;
    EXPECT_EQ(ReadFile(root_ / "victim"), "precious") << plant.kind;
    // The extracted files get mode 0444, so a mode change that reached the victim through a link
    // would show here.
    EXPECT_EQ(Mode(root_ / "victim"), 0600U) << plant.kind;
    // The next plant needs both names free, because creating a link or a FIFO fails where
    // something already exists.
    DeleteTempFiles();
    EXPECT_TRUE(Names(Run()).empty()) << plant.kind;
  }
}

// The members come from the file that was opened at start-up: another file renamed over the
// program's name afterwards changes nothing.
TEST_F(ExtractTest, MembersComeFromTheFileOpenedAtStartUp) {
  const std::string main = RandomBytes(4000, 21);
  UseProgram(ProgramBytes(100, SoundPiece(), "", main, TTrailerConfig{}));
  // The replacement has the same lengths and other random bytes, so nothing but the content can
  // tell which file was read.
  WriteFile(cwd_ / "other.exe",
            ProgramBytes(100, SoundPiece(), "", RandomBytes(4000, 22), TTrailerConfig{}));
  // Renaming changes what the name points at; a file that is already open keeps its old content.
  std::filesystem::rename(cwd_ / "other.exe", cwd_ / "program.exe");
  EXPECT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
  EXPECT_EQ(ReadFile(Run() / "~1~Z~6~1.$$$"), main);
  // Start Over reads the trailer through the same file.
  EXPECT_TRUE(ReadTrailer(config_));
  // The second extraction meets the read-only copy of the first and still succeeds.
  EXPECT_TRUE(ExtractMember(MemberKind::kMain, members_, config_, Log()));
  EXPECT_EQ(ReadFile(Run() / "~1~Z~6~1.$$$"), main);
}

}  // namespace
}  // namespace zan::testing
