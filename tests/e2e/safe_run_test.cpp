// Whole runs of zanflash-cli where what the program writes or reads could be turned against the
// user: the file named for the run log, the run-log folder, text from outside on the terminal,
// paths that are no serial device, a modem that vanishes while it restarts, the bench's logs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

constexpr int kLimitMs = 90000;

class SafeRunTest : public WholeRunFixture {
 protected:
  // The folder beside the run's own folders, for files of the test's making.
  std::string Spare(const std::string& name) const { return DriveC() + "/../" + name; }
  std::string LogFolder() const { return StateHome() + "/zanflash"; }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static struct stat Lstat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }

  // Waits until COMn's modem has logged a line that begins with `start`.
  bool AwaitTranscript(int n, const std::string& start, int limit_ms) const {
    QElapsedTimer clock;
    clock.start();
    while (TranscriptTime(n, start) < 0) {
      if (clock.elapsed() > limit_ms) {
        return false;
      }
      QThread::msleep(20);
    }
    return true;
  }
};

std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

// --log FILE names something that is not the program's to replace: the release itself, a
// device node, a FIFO, a symbolic link. One line naming it, exit 4, before any port is probed,
// and the thing is as it was.
TEST_F(SafeRunTest, LogFileThatIsNotOursIsRefusedBeforeTheRun) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  const std::string copy = Spare("release-copy");
  Write(copy, ReadWholeFile(release));
  ::chmod(copy.c_str(), 0755);
  const std::string fifo = Spare("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string victim = Spare("victim");
  Write(victim, "precious");
  const std::string link = Spare("link");
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  const struct {
    std::string file;
    std::string why;
    mode_t type;
  } cases[] = {
      {copy, "it is the release", S_IFREG},
      {"/dev/null", "it is not a regular file", S_IFCHR},
      {fifo, "it is not a regular file", S_IFIFO},
      {link, "it is a symbolic link", S_IFLNK},
      {WorkingFolder(), "it is a folder", S_IFDIR},
  };
  const std::string before = ReadWholeFile(copy);
  StartSim(2);
  for (const auto& c : cases) {
    const CliRun run = RunCli(copy, {"--flash", "--log", c.file});
    ASSERT_TRUE(run.finished) << c.file;
    EXPECT_EQ(run.exit_status, 4) << c.file << ": " << run.err;
    EXPECT_EQ(run.err, "zanflash-cli: refusing --log " + c.file + ": " + c.why + "\n");
    EXPECT_TRUE(run.out.empty()) << c.file;
    EXPECT_EQ(Lstat(c.file).st_mode & S_IFMT, c.type) << c.file;
  }
  StopSims();
  EXPECT_TRUE(Transcript(2).empty()) << "a port was probed";
  EXPECT_TRUE(ReadWholeFile(copy) == before) << "the release changed";
  EXPECT_EQ(ReadWholeFile(victim), "precious");
}

// A regular file named by --log is replaced whole, through a new file: another name of the old
// one (a hard link) keeps the old text.
TEST_F(SafeRunTest, LogFileIsReplacedThroughANewFile) {
  const std::string file = Spare("run.log");
  const std::string other_name = Spare("other-name");
  Write(file, "old");
  ASSERT_EQ(::link(file.c_str(), other_name.c_str()), 0);
  StartSim(2);
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash", "--log", file});
  StopSims();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(ReadWholeFile(other_name), "old");
  const std::string log = ReadWholeFile(file);
  EXPECT_NE(log.find("\nverdict:  COM2"), std::string::npos) << log;
  EXPECT_EQ(Names(DriveC() + "/.."),
            (std::vector<std::string>{"cwd", "drive-c", "images2", "other-name", "run.log", "state",
                                      "transcript2"}));
}

// The run-log folder a symbolic link to a folder of the user's: its mode stays, nothing in it is
// pruned, the run says there is no run log and keeps its exit status. A real folder of the
// program's keeps the user's own files that only look like run logs, and non-files under the
// program's names.
TEST_F(SafeRunTest, RunLogFolderWritesOnlyWhatItOwns) {
  const std::string notes = Spare("notes");
  ASSERT_EQ(::mkdir(notes.c_str(), 0755), 0);
  Write(notes + "/run-0-notes.log", "mine");
  ASSERT_EQ(::symlink(notes.c_str(), LogFolder().c_str()), 0);
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  const CliRun linked = RunCli(release, {"--flash"});
  EXPECT_EQ(linked.exit_status, 0) << linked.err;
  EXPECT_NE(linked.err.find("zanflash-cli: no run log: the folder " + LogFolder() +
                            " is a symbolic link"),
            std::string::npos)
      << linked.err;
  EXPECT_EQ(Lstat(notes).st_mode & 07777, 0755u);
  EXPECT_EQ(Names(notes), std::vector<std::string>{"run-0-notes.log"});

  // Many old run logs of its own, the user's look-alikes and a folder under a run log's name.
  ASSERT_EQ(::unlink(LogFolder().c_str()), 0);
  ASSERT_EQ(::mkdir(LogFolder().c_str(), 0750), 0);
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/run-20000101-000000-%03d-1.log", i);
    Write(LogFolder() + name, "old");
  }
  const std::vector<std::string> foreign{"run-0-notes.log", "run-A.log", "run-keep.txt"};
  for (const std::string& name : foreign) {
    Write(LogFolder() + "/" + name, "mine");
  }
  ASSERT_EQ(::mkdir((LogFolder() + "/run-19990101-000000-000-1.log").c_str(), 0700), 0);
  const CliRun run = RunCli(release, {"--flash"});
  StopSims();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err.find("no run log"), std::string::npos) << run.err;
  EXPECT_EQ(Lstat(LogFolder()).st_mode & 07777, 0750u) << "the mode of a folder it found changed";
  const std::vector<std::string> left = Names(LogFolder());
  for (const std::string& name : foreign) {
    EXPECT_NE(std::find(left.begin(), left.end(), name), left.end()) << name;
    EXPECT_EQ(ReadWholeFile(LogFolder() + "/" + name), "mine");
  }
  EXPECT_NE(std::find(left.begin(), left.end(), "run-19990101-000000-000-1.log"), left.end());
  // The newest 50 run logs of its own: 49 old ones and this run's.
  const auto own = std::count_if(left.begin(), left.end(), [](const std::string& name) {
    return name.rfind("run-2", 0) == 0 && name.size() > 20;
  });
  EXPECT_EQ(own, 50) << left.size();
}

// A run-log folder on a full file system: the flash's status stays, stderr says there is no run
// log, and no empty or partial log is left.
TEST_F(SafeRunTest, RunLogThatCannotBeWrittenWholeIsNotKept) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a small tmpfs needs root";
  }
  ASSERT_EQ(::mkdir(LogFolder().c_str(), 0700), 0);
  if (std::system(
          ("mount -t tmpfs -o size=4k,mode=0700 tmpfs " + LogFolder() + " 2>/dev/null").c_str()) !=
      0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  Write(LogFolder() + "/filler", std::string(4096, 'x'));  // as much as it holds
  StartSim(2);
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash"});
  StopSims();
  const std::vector<std::string> left = Names(LogFolder());
  std::system(("umount -l " + LogFolder()).c_str());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find("zanflash-cli: no run log: cannot write " + LogFolder() + "/run-"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(LastLine(run.err).rfind("zanflash-cli: COM2 (" + ComPath(2) + "): flashed", 0), 0u)
      << run.err;
  EXPECT_EQ(left, std::vector<std::string>{"filler"});
}

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 32 && c != '\n') || byte == 127;
  });
}

// Control bytes from outside (the release's product text, a --port path with a newline and ESC,
// USB descriptor strings) reach the terminal escaped; the verdict stays one last line.
TEST_F(SafeRunTest, TextFromOutsideReachesTheTerminalEscaped) {
  const std::string esc = "\x1b[31m";
  ReleaseSpec recipe;
  recipe.ati3 = "ZAN" + esc + "q3";
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(2, {"--ati3", recipe.ati3});
  const std::string port = Spare("line\nbreak" + esc);
  ASSERT_EQ(::symlink(ComPath(2).c_str(), port.c_str()), 0);
  const std::string shown_port = Spare("line\\x0abreak\\x1b[31m");

  const CliRun flash = RunCli(release, {"--flash", "--port", port});
  EXPECT_EQ(flash.exit_status, 0) << flash.err;
  EXPECT_FALSE(HasControlBytes(flash.err)) << flash.err;
  EXPECT_EQ(LastLine(flash.err).rfind("zanflash-cli: COM1 (" + shown_port + "): flashed", 0), 0u)
      << flash.err;
  for (const std::string& line : flash.out) {
    EXPECT_FALSE(HasControlBytes(line)) << line;
  }
  const CliRun scan = RunCli(release, {"--port", port});
  EXPECT_EQ(scan.exit_status, 0) << scan.err;
  EXPECT_EQ(LastLine(scan.err).rfind(
                "zanflash-cli: ZAN\\x1b[31mq3 modem found on COM1 (" + shown_port + ")", 0),
            0u)
      << scan.err;

  // The bench: its rows are named after the device, its table carries the product.
  const CliRun bench = RunCli(release, {"--flash", "--all", "--port", port});
  StopSims();
  EXPECT_EQ(bench.exit_status, 0) << bench.err;
  EXPECT_FALSE(HasControlBytes(bench.err)) << bench.err;
  for (const std::string& line : bench.out) {
    EXPECT_FALSE(HasControlBytes(line)) << line;
  }
  EXPECT_NE(bench.err.find("break\\x1b[31m"), std::string::npos) << bench.err;

  const std::string devices = Spare("devices");
  Write(devices, "device=/dev/ttyUSB" + esc + "\tusb=1\tdescription=USB" + esc +
                     "Serial\tmanufacturer=Ze\x07ta\tserial=Z\x1b" + "1\n");
  const CliRun list = RunCli("", {"--list-ports"}, {{"ZANFLASH_TEST_SERIAL_DEVICES", devices}});
  EXPECT_EQ(list.exit_status, 0) << list.err;
  std::string all;
  for (const std::string& line : list.out) {
    all += line + "\n";
  }
  EXPECT_FALSE(HasControlBytes(all)) << all;
  EXPECT_NE(all.find("/dev/ttyUSB\\x1b[31m  USB"), std::string::npos) << all;
  EXPECT_NE(all.find("USB\\x1b[31mSerial"), std::string::npos) << all;
  EXPECT_NE(all.find("Ze\\x07ta"), std::string::npos) << all;
}

// A --port that exists but is no serial device is "not a serial device" in its row and in the
// verdict, not "no such device".
TEST_F(SafeRunTest, PortThatIsNoSerialDeviceSaysSo) {
  const std::string fifo = Spare("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string file = Spare("file");
  Write(file, "x");
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  for (const std::string& port : {fifo, WorkingFolder(), file, std::string("/dev/null")}) {
    const CliRun run = RunCli(release, {"--flash", "--port", port});
    ASSERT_TRUE(run.finished) << port;
    EXPECT_EQ(run.exit_status, 2) << port << ": " << run.err;
    EXPECT_NE(run.err.find("COM1  " + port + "  No modem found.  (not a serial device)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(LastLine(run.err).find("no such device"), std::string::npos) << run.err;
  }
}

// The modem vanishes after the boot loader said the image is not needed, while it is asked to
// start its code again (ATGM): the restart never reached it, so the run failed (exit 1), it was
// not "up to date".
TEST_F(SafeRunTest, PortLostAtTheRestartAfterNotNeededIsAFailure) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  // A first run counts the bytes the modem receives up to and including "ATGM\r".
  StartSim(2, {"--model", "other"});
  const CliRun counted = RunCli(release, {"--flash"});
  StopSims();
  ASSERT_EQ(counted.exit_status, 5) << counted.err;
  std::size_t bytes = 0;
  for (const std::string& line : Transcript(2)) {
    const std::size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    bytes += line.size() - blank;  // the command and its CR
  }
  ASSERT_EQ(Transcript(2).back(), "boot ATGM");
  ::unlink(TranscriptPath(2).c_str());

  StartSim(2, {"--model", "other", "--unplug-after", std::to_string(bytes)});
  const CliRun run = RunCli(release, {"--flash"});
  StopSims();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(Transcript(2).back().rfind("unplugged bytes=" + std::to_string(bytes), 0), 0u);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(LastLine(run.err).find("flash failed: "), std::string::npos) << run.err;
  EXPECT_NE(LastLine(run.err).find("the device went away"), std::string::npos) << run.err;
}

// The bench's runs read the release through a descriptor; their run logs name the file itself.
TEST_F(SafeRunTest, BenchRunLogsNameTheRelease) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--all"});
  StopSims();
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> logs = Names(LogFolder());
  ASSERT_EQ(logs.size(), 1u);
  const std::string log = ReadWholeFile(LogFolder() + "/" + logs[0]);
  EXPECT_NE(log.find("\nrelease:  " + release + "\n"), std::string::npos) << log;
}

// The boot loader's verdict is the answer to the upload: the success phrase as line noise before
// the boot loader's own answer is no verdict. (What arrives before the upload's end is dropped:
// see the plain-text transfer's tests.)
TEST_F(SafeRunTest, NoiseIsNoVerdict) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string verdict;  // the end of the closing line
  } cases[] = {
      {"before the failure",
       {"--verdict", "rx-timeout"},
       "the boot loader answered \"No RX data timeout\" to the main image"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options{"--baud", "115200", "--noise", "Program was successful"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    StartSim(2, options);
    const CliRun run = RunCli(release, {"--flash"});
    StopSims();
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.exit_status, 1) << c.name << ": " << run.err;
    const std::string last = LastLine(run.err);
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), c.verdict.size())), c.verdict)
        << c.name << ": " << run.err;
    ::unlink(TranscriptPath(2).c_str());
  }
}

}  // namespace
}  // namespace zan::test
