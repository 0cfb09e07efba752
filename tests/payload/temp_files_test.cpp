#include "payload/temp_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "payload_fixture.h"
#include "platform/file.h"
#include "platform/places.h"

namespace zan::testing {
namespace {

using TempFilesTest = PayloadTest;

// The marker a run writes into its folder.
const char kMarker[] = "zanflash run folder\n";

const char* const kDriveCNames[] = {"~1~Z~6~1.$$$", "~1~W~1~Z.$$$", "~1~W~1~X.$$$",
                                    "~1~Z~6~2.$$$", "~1~Z~6~Z.$$$", "~1~Z~6~X.$$$"};

TEST_F(TempFilesTest, RemovesReadOnlyLeftoversAndNothingElse) {
  for (const char* name : kDriveCNames) {
    WriteFile(Run() / name, "leftover");
    ::chmod((Run() / name).c_str(), 0444);
  }
  WriteFile(Run() / "~W~T~F~9.WAV", "RIFF");
  ::chmod((Run() / "~W~T~F~9.WAV").c_str(), 0444);
  WriteFile(Run() / "keep.txt", "mine");
  // The current directory is not the program's: names in it are somebody else's files.
  WriteFile(cwd_ / "~W~T~F~9.WAV", "not ours");

  DeleteTempFiles();

  EXPECT_EQ(Names(Run()), std::set<std::string>{"keep.txt"});
  EXPECT_EQ(Names(cwd_), std::set<std::string>{"~W~T~F~9.WAV"});
}

// Older builds, and runs from before each run had a folder of its own, left the seven names
// directly in the drive-C folder: the clean-up removes them there as well, read-only ones
// included, but only regular files of this user; whatever else carries such a name, and what a
// link leads to, stays as it is.
TEST_F(TempFilesTest, RemovesOldLeftoversInTheDriveCFolderOnlyWhenTheyAreTheUsersFiles) {
  const std::filesystem::path own = Run();  // the folder exists, private
  WriteFile(root_ / "victim", "precious");
  ::chmod((root_ / "victim").c_str(), 0600);
  for (const char* name : kDriveCNames) {
    WriteFile(drive_c_ / name, "leftover");
    ::chmod((drive_c_ / name).c_str(), 0444);
  }
  WriteFile(drive_c_ / kSoundFileName, "RIFF");
  ::chmod((drive_c_ / kSoundFileName).c_str(), 0400);
  WriteFile(drive_c_ / "keep.txt", "mine");
  WriteFile(drive_c_ / kTrailerCopyName, "not one of the seven");

  DeleteTempFiles();
  EXPECT_EQ(Names(drive_c_),
            (std::set<std::string>{own.filename().string(), "keep.txt", kTrailerCopyName}));

  // Names that are no regular file of this user.
  std::filesystem::create_symlink(root_ / "victim", drive_c_ / "~1~Z~6~2.$$$");
  std::filesystem::create_symlink(root_ / "missing", drive_c_ / "~1~Z~6~1.$$$");
  ASSERT_EQ(::mkfifo((drive_c_ / "~1~Z~6~X.$$$").c_str(), 0600), 0);
  std::filesystem::create_directory(drive_c_ / "~1~Z~6~Z.$$$");
  std::set<std::string> kept = {own.filename().string(), "keep.txt",     kTrailerCopyName,
                                "~1~Z~6~2.$$$",          "~1~Z~6~1.$$$", "~1~Z~6~X.$$$",
                                "~1~Z~6~Z.$$$"};
  if (::geteuid() == 0) {
    WriteFile(drive_c_ / kSoundFileName, "somebody else's");
    ASSERT_EQ(::chown((drive_c_ / kSoundFileName).c_str(), 65534, 65534), 0);
    kept.insert(kSoundFileName);
  }
  DeleteTempFiles();
  EXPECT_EQ(Names(drive_c_), kept);
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_EQ(Mode(root_ / "victim"), 0600U);
  EXPECT_TRUE(std::filesystem::is_symlink(drive_c_ / "~1~Z~6~2.$$$"));
}

TEST_F(TempFilesTest, CleanDiskIsQuietAndTheFoldersArePrivate) {
  EXPECT_NO_THROW(DeleteTempFiles());
  EXPECT_TRUE(Names(cwd_).empty());
  const std::filesystem::path run = Run();
  EXPECT_EQ(run.parent_path(), drive_c_);
  EXPECT_EQ(Names(drive_c_), std::set<std::string>{run.filename().string()});
  EXPECT_EQ(Mode(drive_c_), 0700U);
  EXPECT_EQ(Mode(run), 0700U);
}

TEST_F(TempFilesTest, WrittenFilesAreReadOnlyAndRemovedThroughTheirProgramNames) {
  platform::File file = CreateTempFile(kMainImageName);
  file.Write("x", 1);
  file.Close();
  MarkTempFile(kMainImageName);
  EXPECT_EQ(Mode(Run() / "~1~Z~6~2.$$$"), 0444U);
  EXPECT_TRUE(RemoveTempFile(kMainImageName));
  EXPECT_FALSE(std::filesystem::exists(Run() / "~1~Z~6~2.$$$"));
  EXPECT_FALSE(RemoveTempFile(kMainImageName));
}

// A symbolic link, a hard link or a FIFO under a temporary name is taken away and a file of the
// run's own made in its place; what the links lead to keeps its content and its mode, in the
// clean-up as well.
TEST_F(TempFilesTest, PlantedNamesAreReplacedAndTheirTargetsLeftAlone) {
  WriteFile(root_ / "victim", "precious");
  ::chmod((root_ / "victim").c_str(), 0600);
  std::filesystem::create_symlink(root_ / "victim", Run() / "~1~Z~6~1.$$$");
  std::filesystem::create_hard_link(root_ / "victim", Run() / kSoundFileName);
  ASSERT_EQ(::mkfifo((Run() / "~1~Z~6~2.$$$").c_str(), 0600), 0);
  for (const char* name : {kMainCopyName, kSoundFileName, kMainImageName}) {
    platform::File file = CreateTempFile(name);
    EXPECT_EQ(file.Write("new", 3), 3U) << name;
  }
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_EQ(ReadFile(Run() / "~1~Z~6~1.$$$"), "new");
  EXPECT_EQ(Mode(root_ / "victim"), 0600U);

  // The clean-up never changes the mode of a file with a second name.
  std::filesystem::create_hard_link(root_ / "victim", Run() / "~1~Z~6~Z.$$$");
  DeleteTempFiles();
  EXPECT_TRUE(Names(Run()).empty());
  EXPECT_EQ(ReadFile(root_ / "victim"), "precious");
  EXPECT_EQ(Mode(root_ / "victim"), 0600U);
}

TEST_F(TempFilesTest, DriveCFolderThatIsALinkOrOpenToOthersIsRefused) {
  const auto elsewhere = root_ / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  std::filesystem::create_directory_symlink(elsewhere, drive_c_);
  EXPECT_THROW(CreateTempFile(kMainCopyName), platform::FileError);
  DeleteTempFiles();
  EXPECT_TRUE(Names(elsewhere).empty());

  std::filesystem::remove(drive_c_);
  std::filesystem::create_directory(drive_c_);
  WriteFile(drive_c_ / "~1~Z~6~2.$$$", "maybe planted");
  ::chmod(drive_c_.c_str(), 0777);
  DeleteTempFiles();  // a folder others may write is not cleaned: its files may be theirs
  EXPECT_EQ(Names(drive_c_), std::set<std::string>{"~1~Z~6~2.$$$"});
  std::filesystem::remove(drive_c_ / "~1~Z~6~2.$$$");
  for (const unsigned mode : {0777U, 0770U, 0730U, 0703U, 01777U}) {
    ::chmod(drive_c_.c_str(), mode);
    try {
      platform::RunFolder();
      ADD_FAILURE() << "mode " << std::oct << mode << " accepted";
    } catch (const platform::FileError& error) {
      EXPECT_NE(std::string(error.what()).find(drive_c_.string()), std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find("other users"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(Names(drive_c_).empty()) << std::oct << mode;
  }
  ::chmod(drive_c_.c_str(), 0755);  // readable by others is no harm: nothing can be planted
  EXPECT_NO_THROW(platform::RunFolder());
}

TEST_F(TempFilesTest, DriveCFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder away";
  }
  std::filesystem::create_directory(drive_c_);
  ::chmod(drive_c_.c_str(), 0700);
  ASSERT_EQ(::chown(drive_c_.c_str(), 65534, 65534), 0);
  EXPECT_THROW(platform::RunFolder(), platform::FileError);
}

// Without ZANFLASH_DRIVE_C the private folder is the user's own whoever made a folder first: a
// per-user folder in the temporary folder that another user made gives way to a fresh one
// beside it, and a runtime folder of another user's (inherited by a root run) is not written
// into. The run works in the fresh folder, which goes with the run.
TEST_F(TempFilesTest, PrivateFolderIsTheUsersOwnWhoeverCameFirst) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give a folder away";
  }
  const std::filesystem::path temp = root_ / "tmp";
  const std::filesystem::path runtime = root_ / "runtime-of-another";
  std::filesystem::create_directories(temp);
  std::filesystem::create_directories(runtime);
  const std::filesystem::path taken = temp / ("zanflash-" + std::to_string(::geteuid()));
  std::filesystem::create_directory(taken);
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  for (const auto& foreign : {taken, runtime}) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  ::unsetenv("ZANFLASH_DRIVE_C");
  ::setenv("TMPDIR", temp.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  platform::EndRunFolder();
  std::string root;
  std::filesystem::path run;
  EXPECT_NO_THROW(root = platform::DriveCRoot());
  EXPECT_NO_THROW(run = platform::RunFolder());
  EXPECT_EQ(root.rfind(taken.string() + "-", 0), 0u) << root;
  EXPECT_EQ(run.parent_path().string(), root);
  EXPECT_EQ(Mode(root), 0700U);
  struct stat st {};
  ASSERT_EQ(::lstat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_TRUE(Names(taken).empty()) << "the other user's folder was written into";
  EXPECT_TRUE(Names(runtime).empty()) << "the other user's runtime folder was written into";
  platform::EndRunFolder();
  EXPECT_FALSE(std::filesystem::exists(root)) << "the fresh folder outlived its run";
  ::unsetenv("TMPDIR");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("ZANFLASH_DRIVE_C", drive_c_.c_str(), 1);
}

// The clean-up removes the folders of runs that ended without their own clean-up (no lock on
// them), and nothing of a live run (locked) or that is not a run folder.
TEST_F(TempFilesTest, SweepRemovesOnlyTheFoldersOfEndedRuns) {
  const std::filesystem::path own = Run();
  std::filesystem::create_directory(drive_c_ / "run-ended1");
  WriteFile(drive_c_ / "run-ended1" / ".zanflash-run", kMarker);
  WriteFile(drive_c_ / "run-ended1" / "~1~Z~6~2.$$$", "old image");
  ::chmod((drive_c_ / "run-ended1" / "~1~Z~6~2.$$$").c_str(), 0444);
  std::filesystem::create_directory(drive_c_ / "run-live01");
  WriteFile(drive_c_ / "run-live01" / ".zanflash-run", kMarker);
  WriteFile(drive_c_ / "run-live01" / "~1~Z~6~2.$$$", "image of a live run");
  std::filesystem::create_directory(drive_c_ / "notes");
  WriteFile(root_ / "victim", "precious");
  std::filesystem::create_directory(root_ / "linked");
  WriteFile(root_ / "linked" / "file", "kept");
  std::filesystem::create_directory_symlink(root_ / "linked", drive_c_ / "run-link01");
  WriteFile(own / "~1~Z~6~1.$$$", "this run's copy");

  // A live run holds the lock on its folder through a descriptor of its own.
  const int live = ::open((drive_c_ / "run-live01").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
  platform::SweepEndedRuns();
  ::close(live);

  EXPECT_EQ(Names(drive_c_),
            (std::set<std::string>{own.filename().string(), "run-live01", "notes", "run-link01"}));
  EXPECT_EQ(ReadFile(drive_c_ / "run-live01" / "~1~Z~6~2.$$$"), "image of a live run");
  EXPECT_EQ(ReadFile(root_ / "linked" / "file"), "kept");
  EXPECT_EQ(ReadFile(own / "~1~Z~6~1.$$$"), "this run's copy");

  // Once that run has ended, its folder goes too.
  platform::SweepEndedRuns();
  EXPECT_FALSE(std::filesystem::exists(drive_c_ / "run-live01"));
}

// Folders of the user's under names like a run's are no run folders: without the marker that
// only a run writes, with another marker text, under a name mkdtemp never gives, or holding a
// file of someone else's, the sweep leaves them and all in them alone.
TEST_F(TempFilesTest, SweepLeavesFoldersThatAreNoRunFolders) {
  struct Case {
    std::string name;
    std::string marker;  // the marker file's text; none when empty
    bool foreign_file = false;
  };
  std::vector<Case> cases{
      {"run-2024-results", kMarker},  // a name mkdtemp does not give
      {"run-A", kMarker},
      {"run-abc123", ""},  // a run's name, but no marker
      {"run-abc124", "zanflash run folder, or so it says\n"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"run-abc125", kMarker, true});
  }
  Run();  // this run's own folder, and the drive-C folder with it
  for (const Case& c : cases) {
    std::filesystem::create_directory(drive_c_ / c.name);
    WriteFile(drive_c_ / c.name / "results.txt", "the user's");
    if (!c.marker.empty()) {
      WriteFile(drive_c_ / c.name / ".zanflash-run", c.marker);
    }
    if (c.foreign_file) {
      ASSERT_EQ(::chown((drive_c_ / c.name / "results.txt").c_str(), 65534, 65534), 0);
    }
  }
  platform::SweepEndedRuns();
  for (const Case& c : cases) {
    EXPECT_EQ(ReadFile(drive_c_ / c.name / "results.txt"), "the user's") << c.name;
  }
}

TEST_F(TempFilesTest, EndingTheRunRemovesItsFolderAndTheNextRunGetsAnotherOne) {
  const std::filesystem::path first = Run();
  EXPECT_EQ(Run(), first);
  WriteFile(first / "~1~Z~6~2.$$$", "image");
  ::chmod((first / "~1~Z~6~2.$$$").c_str(), 0444);
  platform::EndRunFolder();
  EXPECT_FALSE(std::filesystem::exists(first));
  const std::filesystem::path second = Run();
  EXPECT_NE(second, first);

  // Another root (the environment changed) means another folder, in it.
  const auto other_root = root_ / "other-drive";
  ::setenv("ZANFLASH_DRIVE_C", other_root.c_str(), 1);
  EXPECT_EQ(Run().parent_path(), other_root);
  EXPECT_FALSE(std::filesystem::exists(second));
  ::setenv("ZANFLASH_DRIVE_C", drive_c_.c_str(), 1);
}

}  // namespace
}  // namespace zan::testing
