#include "payload/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "payload_fixture.h"
#include "platform/file.h"

namespace zan::testing {
namespace {

using TempFilesTest = PayloadTest;

const char* const kDriveCNames[] = {"~1~Z~6~1.$$$", "~1~W~1~Z.$$$", "~1~W~1~X.$$$",
                                    "~1~Z~6~2.$$$", "~1~Z~6~Z.$$$", "~1~Z~6~X.$$$"};

TEST_F(TempFilesTest, RemovesReadOnlyLeftoversAndNothingElse) {
  std::filesystem::create_directory(drive_c_);
  ::chmod(drive_c_.c_str(), 0700);
  for (const char* name : kDriveCNames) {
    WriteFile(drive_c_ / name, "leftover");
    ::chmod((drive_c_ / name).c_str(), 0444);
  }
  WriteFile(cwd_ / "~W~T~F~9.WAV", "RIFF");
  ::chmod((cwd_ / "~W~T~F~9.WAV").c_str(), 0444);
  WriteFile(cwd_ / "keep.txt", "mine");
  WriteFile(drive_c_ / "keep.txt", "mine");
  WriteFile(cwd_ / "~1~Z~6~1.$$$", "a name of drive C: in the current directory");

  DeleteTempFiles();

  EXPECT_EQ(Names(drive_c_), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(Names(cwd_), (std::set<std::string>{"keep.txt", "~1~Z~6~1.$$$"}));
}

TEST_F(TempFilesTest, CleanDiskIsQuietAndTheDriveCFolderIsPrivate) {
  EXPECT_NO_THROW(DeleteTempFiles());
  EXPECT_TRUE(Names(cwd_).empty());
  EXPECT_TRUE(Names(drive_c_).empty());
  EXPECT_EQ(Mode(drive_c_), 0700U);
}

TEST_F(TempFilesTest, WrittenFilesAreReadOnlyAndRemovedThroughTheirProgramNames) {
  platform::File file = CreateTempFile(kMainImageName);
  file.Write("x", 1);
  file.Close();
  MarkTempFile(kMainImageName);
  EXPECT_EQ(Mode(drive_c_ / "~1~Z~6~2.$$$"), 0444U);
  EXPECT_TRUE(RemoveTempFile(kMainImageName));
  EXPECT_FALSE(std::filesystem::exists(drive_c_ / "~1~Z~6~2.$$$"));
  EXPECT_FALSE(RemoveTempFile(kMainImageName));
}

TEST_F(TempFilesTest, PlantedLinksAreNeverFollowed) {
  WriteFile(root_ / "victim", "precious");
  ::chmod((root_ / "victim").c_str(), 0600);
  std::filesystem::create_directory(drive_c_);
  std::filesystem::create_symlink(root_ / "victim", drive_c_ / "~1~Z~6~1.$$$");
  std::filesystem::create_symlink(root_ / "victim", cwd_ / kSoundFileName);
  EXPECT_THROW(CreateTempFile(kMainCopyName), platform::FileError);
  EXPECT_THROW(CreateTempFile(kSoundFileName), platform::FileError);
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");

  // The clean-up removes the links themselves; what they point at keeps content and mode.
  DeleteTempFiles();
  EXPECT_FALSE(std::filesystem::is_symlink(drive_c_ / "~1~Z~6~1.$$$"));
  EXPECT_FALSE(std::filesystem::is_symlink(cwd_ / kSoundFileName));
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_EQ(Mode(root_ / "victim"), 0600U);
}

TEST_F(TempFilesTest, DriveCFolderThatIsALinkIsRefused) {
  const auto elsewhere = root_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  WriteFile(elsewhere / "~1~Z~6~1.$$$", "not ours");
  std::filesystem::create_directory_symlink(elsewhere, drive_c_);
  EXPECT_THROW(CreateTempFile(kMainCopyName), platform::FileError);
  DeleteTempFiles();
  EXPECT_EQ(ReadFile(elsewhere / "~1~Z~6~1.$$$"), "not ours");
}

}  // namespace
}  // namespace zan::testing
