/*
 * Lays out one private folder for a test, runs the command-line program in it, and reads back what
 * the program and the simulators left there. SetUp must come first: cwd_ and drive_ are empty
 * until then, and the runs and Leftovers work from them. RunCli hands the folders and ports to a
 * child process, while ExportEnvironment sets the same variables in the test process, for an
 * engine that runs there. The transcript and image readers go by files alone, so they also work
 * after StopSims.
 */
#include "tests/e2e/support/whole_run_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace zan::test {

namespace {

// A run that takes longer than this hangs.
constexpr int kCliTimeLimitMs = 90000;

}  // namespace

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // With an error code the iterator does not throw on a missing folder: it equals the end iterator
  // and the loop body never runs.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so tests could not compare lists without this. The sort goes
  // by character: "a10" comes before "a9".
  std::sort(names.begin(), names.end());
  return names;
}

void WholeRunFixture::SetUp() {
  cwd_ = dir_.Path() + "/cwd";
  drive_ = dir_.Path() + "/drive-c";
  ::mkdir(cwd_.c_str(), 0700);
  ::mkdir(drive_.c_str(), 0700);
  ::mkdir(StateHome().c_str(), 0700);
}

void WholeRunFixture::TearDown() {
  StopSims();
}

void WholeRunFixture::StartSim(int n, const std::vector<std::string>& options) {
  // A second start on the same port uses the same folder again: mkdir fails then, and nothing in
  // the folder is removed.
  const std::string images = dir_.Path() + "/images" + std::to_string(n);
  ::mkdir(images.c_str(), 0700);
  std::vector<std::string> all{"--image-dir", images};
  all.insert(all.end(), options.begin(), options.end());
  // Stored before the check, so a simulator that is not ready is still cleared by StopSims. The
  // assertion leaves only this method; the calling test goes on.
  sims_.push_back(std::make_unique<SimModem>(ComPath(n), TranscriptPath(n), all));
  ASSERT_TRUE(sims_.back()->Ready()) << "the simulator on COM" << n << " did not start";
}

CliRun WholeRunFixture::RunCli(const std::string& release,
                               const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& extra) {
  // The discovery sees no serial device of the machine: a whole run touches only its own ports.
  std::map<std::string, std::string> environment{{"ZANFLASH_DRIVE_C", drive_},
                                                 {"XDG_STATE_HOME", StateHome()},
                                                 {"ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null"}};
  // Ports without a simulator are set as well; their paths then name nothing, and the run finds no
  // device there.
  for (int n = 1; n <= 4; ++n) {
    environment["ZANFLASH_COM" + std::to_string(n)] = ComPath(n);
  }
  for (const auto& [name, value] : extra) {
    environment[name] = value;
  }
  std::vector<std::string> all;
  if (!release.empty()) {
    all = {"--build", release};
  }
  all.insert(all.end(), arguments.begin(), arguments.end());
  const ToolResult result = RunTool(ZAN_FLASH_CLI, all, cwd_, environment, kCliTimeLimitMs);
  CliRun run;
  run.finished = result.finished;
  run.exit_status = result.exit_status;
  run.out = Lines(result.out);
  run.err = result.err;
  run.milliseconds = result.milliseconds;
  return run;
}

// The values outlive the test, as nothing unsets them. The overwrite flag 1 lets the next test's
// call replace them with its own folder.
void WholeRunFixture::ExportEnvironment() const {
  for (int n = 1; n <= 4; ++n) {
    ::setenv(("ZANFLASH_COM" + std::to_string(n)).c_str(), ComPath(n).c_str(), 1);
  }
  ::setenv("ZANFLASH_DRIVE_C", drive_.c_str(), 1);
  ::setenv("XDG_STATE_HOME", StateHome().c_str(), 1);
  ::setenv("ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null", 1);
}

std::vector<std::string> WholeRunFixture::Transcript(int n) const {
  std::vector<std::string> lines;
  std::ifstream in(TranscriptPath(n));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    // Cuts the time stamp: "1520 upload bytes=9 image=a.hex" becomes "upload bytes=9 image=a.hex",
    // and the erase below leaves "upload bytes=9". A line without a blank stays whole.
    line = blank == std::string::npos ? line : line.substr(blank + 1);
    const std::size_t image = line.find(" image=");
    if (line.compare(0, 7, "upload ") == 0 && image != std::string::npos) {
      line.erase(image);
    }
    lines.push_back(line);
  }
  return lines;
}

long long WholeRunFixture::TranscriptTime(int n, const std::string& start) const {
  std::ifstream in(TranscriptPath(n));
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t blank = line.find(' ');
    // The comparison starts behind the stamp, so for "1520 upload bytes=9" the start "upload"
    // gives 1520. The text before the blank must be a number, or stoll throws.
    if (blank != std::string::npos && line.compare(blank + 1, start.size(), start) == 0) {
      return std::stoll(line.substr(0, blank));
    }
  }
  return -1;
}

std::vector<std::string> WholeRunFixture::SavedImages(int n) const {
  std::vector<std::string> images;
  const std::string folder = dir_.Path() + "/images" + std::to_string(n) + "/";
  for (const std::string& name : Names(folder)) {
    images.push_back(ReadWholeFile(folder + name));
  }
  return images;
}

std::vector<std::string> WholeRunFixture::Leftovers() const {
  std::vector<std::string> left;
  for (const std::string& name : Names(cwd_)) {
    left.push_back("cwd/" + name);
  }
  for (const std::string& name : Names(drive_)) {
    const std::string path = drive_ + "/" + name;
    if (name.compare(0, 4, "run-") != 0) {
      left.push_back("drive-c/" + name);
      continue;
    }
    // A run folder: its files are left-overs in any case; the folder itself only when no live
    // run (this test process, for the in-process runs) holds its lock.
    const std::string prefix = "drive-c/" + name + "/";
    for (const std::string& inside : Names(path)) {
      if (inside != ".zanflash-run") {  // the marker belongs to the folder itself
        left.push_back(prefix + inside);
      }
    }
    // flock belongs to the open file description, so this fresh open conflicts even with a lock
    // that the test process itself holds. Getting the lock means that no run has it; LOCK_NB keeps
    // the test from waiting for a live one. A name that cannot be opened as a real folder counts
    // as left over too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      left.push_back("drive-c/" + name);
    }
    // Closing also gives back a lock taken just above.
    if (fd >= 0) {
      ::close(fd);
    }
  }
  return left;
}

}  // namespace zan::test
