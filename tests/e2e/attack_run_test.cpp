// Whole runs of zanflash-cli under attack or bad luck: two runs at once, damaged members,
// planted files, a drive-C folder others may write, files that are no release, signals and a
// closed stdout. Each modem must get exactly the image of its own release, or nothing, and the
// user must be told the truth.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

const char kComplete[] = "Complete.";
const char kNotIntelHex[] = "Flash data integrity check failed.  Failure code  -3";
constexpr int kLimitMs = 90000;

class AttackRunTest : public WholeRunFixture {
 protected:
  // The folder beside the run's own folders, for files of the test's making.
  std::string Spare(const std::string& name) const { return DriveC() + "/../" + name; }

  // The environment of a run whose COM2 is `com2` (the other ports lead nowhere).
  std::map<std::string, std::string> Environment(const std::string& com2) const {
    std::map<std::string, std::string> environment{{"ZANFLASH_DRIVE_C", DriveC()}};
    for (int n = 1; n <= 4; ++n) {
      environment["ZANFLASH_COM" + std::to_string(n)] =
          n == 2 ? com2 : Spare("nothing" + std::to_string(n));
    }
    return environment;
  }

  // zanflash-cli (or another program) started and left running.
  std::unique_ptr<QProcess> Start(const std::vector<std::string>& arguments,
                                  const std::map<std::string, std::string>& environment,
                                  const char* program = ZAN_FLASH_CLI) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(QString::fromStdString(WorkingFolder()));
    QStringList args;
    for (const std::string& argument : arguments) {
      args << QString::fromStdString(argument);
    }
    process->start(program, args);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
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

  // Waits until COMn's modem has logged `entry` `count` times.
  bool AwaitCount(int n, const std::string& entry, std::size_t count, int limit_ms) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      const std::vector<std::string> lines = Transcript(n);
      if (static_cast<std::size_t>(std::count(lines.begin(), lines.end(), entry)) >= count) {
        return true;
      }
      if (clock.elapsed() > limit_ms) {
        return false;
      }
      QThread::msleep(20);
    }
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static unsigned Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
};

// Two runs of one user at once, each with its own release and its own modem, the second started
// while the first is in its boot loader: each modem receives its own release's image.
TEST_F(AttackRunTest, TwoRunsAtOnceEachFlashTheirOwnImage) {
  Workshop& workshop = Workshop::Get();
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string first_release = workshop.Release(ReleaseSpec{});
  const std::string second_release = workshop.Release(big);
  StartSim(1, {"--baud", "115200"});
  StartSim(3);

  auto first = Start({"--build", first_release, "--flash"}, Environment(ComPath(1)));
  ASSERT_TRUE(AwaitTranscript(1, "boot AT{A}", 30000));
  auto second = Start({"--build", second_release, "--flash"}, Environment(ComPath(3)));
  ASSERT_TRUE(first->waitForFinished(kLimitMs));
  ASSERT_TRUE(second->waitForFinished(kLimitMs));
  StopSims();

  EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  const std::vector<std::string> one = SavedImages(1);
  const std::vector<std::string> three = SavedImages(3);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_TRUE(one[0] == workshop.ImageText(Image::kMain)) << "the first modem got another image";
  EXPECT_TRUE(three[0] == workshop.ImageText(Image::kBig)) << "the second modem got another image";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A release written over in place with another one (`cp other rel`: the same file, new bytes)
// once the run has begun changes nothing: the run, and every run of a bench, flashes the bytes
// taken at start-up, and each modem receives the first release's image byte for byte.
class ReleaseWrittenOverTest : public AttackRunTest {
 protected:
  // Flashes the modems on `ports` (more than one: a bench of them) from a copy of the usual
  // release that is written over with the big image's release once the first line is out.
  void FlashWhileTheReleaseIsWrittenOver(const std::vector<int>& ports) {
    Workshop& workshop = Workshop::Get();
    ReleaseSpec big;
    big.main = Image::kBig;
    const std::string first = ReadWholeFile(workshop.Release(ReleaseSpec{}));
    const std::string other = ReadWholeFile(workshop.Release(big));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(other.empty());
    const std::string release = Spare("rel");
    Write(release, first);
    std::vector<std::string> arguments{"--build", release, "--flash"};
    for (const int n : ports) {
      StartSim(n);
      if (ports.size() > 1) {
        arguments.insert(arguments.end(), {"--port", ComPath(n)});
      }
    }
    if (ports.size() > 1) {
      arguments.emplace_back("--all");
    }
    auto run = Start(arguments, Environment(ComPath(2)));
    ASSERT_TRUE(run->waitForReadyRead(20000));  // the first start-up line: the run is under way
    Write(release, other);
    ASSERT_EQ(ReadWholeFile(release), other);
    ASSERT_TRUE(run->waitForFinished(kLimitMs));
    StopSims();
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    for (const int n : ports) {
      const std::vector<std::string> saved = SavedImages(n);
      ASSERT_EQ(saved.size(), 1u) << "COM" << n;
      EXPECT_TRUE(saved[0] == workshop.ImageText(Image::kMain))
          << "COM" << n << " got another image (" << saved[0].size() << " bytes)";
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
};

TEST_F(ReleaseWrittenOverTest, InPlaceDuringARunChangesNothing) {
  FlashWhileTheReleaseIsWrittenOver({2});
}

TEST_F(ReleaseWrittenOverTest, InPlaceDuringABenchChangesNothing) {
  FlashWhileTheReleaseIsWrittenOver({1, 3});
}

// A main member that is not what the trailer says (its length off by one, or random bytes) is
// never sent: row 6 with -3, before the boot loader is entered.
TEST_F(AttackRunTest, DamagedMemberIsRefusedBeforeTheBootLoader) {
  const std::string good = ReadWholeFile(Workshop::Get().Release(ReleaseSpec{}));
  ASSERT_GT(good.size(), 193u);
  const std::size_t trailer = good.size() - 193;
  const auto main_length =
      static_cast<std::size_t>(static_cast<unsigned char>(good[trailer + 4]) |
                               static_cast<unsigned char>(good[trailer + 5]) << 8 |
                               static_cast<unsigned char>(good[trailer + 6]) << 16);
  std::string off_by_one = good;
  off_by_one[trailer + 4] = static_cast<char>(static_cast<unsigned char>(good[trailer + 4]) + 1);
  std::string random_bytes = good;
  for (std::size_t i = trailer - main_length; i < trailer; ++i) {
    random_bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  }
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"off-by-one", off_by_one}, {"random", random_bytes}}) {
    const std::string release = Spare(name + ".exe");
    Write(release, bytes);
    ::chmod(release.c_str(), 0755);
    StartSim(2);
    const CliRun run = RunCli(release, {"--flash"});
    StopSims();
    ASSERT_TRUE(run.finished) << name;
    EXPECT_EQ(run.exit_status, 1) << name << run.err;
    ASSERT_GE(run.out.size(), 2u) << name;
    EXPECT_EQ(run.out[run.out.size() - 2], kNotIntelHex) << name;
    EXPECT_EQ(run.out.back(), kComplete) << name;
    for (const std::string& line : Transcript(2)) {
      EXPECT_NE(line, "command ATGBOOT5") << name << ": the boot loader was entered";
    }
    EXPECT_TRUE(SavedImages(2).empty()) << name;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << name;
    ::unlink(TranscriptPath(2).c_str());
  }
}

// Names planted in the current folder (a hard link to a file of the user's, a FIFO) and in the
// drive-C folder (symbolic links) are nobody's business of the run: it flashes, and they and
// what they lead to stay as they were.
TEST_F(AttackRunTest, PlantedFilesAreNeverWrittenThroughNorWaitedFor) {
  const std::string victim = Spare("victim");
  Write(victim, "precious");
  ::chmod(victim.c_str(), 0600);
  const std::string trailer_copy = WorkingFolder() + "/~1~w~1~z.$$$";
  ASSERT_EQ(::link(victim.c_str(), trailer_copy.c_str()), 0);
  ASSERT_EQ(::mkfifo((WorkingFolder() + "/~W~T~F~9.WAV").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (DriveC() + "/~1~Z~6~2.$$$").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (DriveC() + "/run-planted").c_str()), 0);

  StartSim(2);
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash"});
  StopSims();
  ASSERT_TRUE(run.finished) << "the run hung on a planted name";
  EXPECT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(SavedImages(2).size(), 1u);
  EXPECT_TRUE(SavedImages(2)[0] == Workshop::Get().ImageText(Image::kMain));
  EXPECT_EQ(ReadWholeFile(victim), "precious");
  EXPECT_EQ(Mode(victim), 0600u);
  EXPECT_EQ(Leftovers(), (std::vector<std::string>{"cwd/~1~w~1~z.$$$", "cwd/~W~T~F~9.WAV",
                                                   "drive-c/run-planted", "drive-c/~1~Z~6~2.$$$"}));
}

// A drive-C folder that others may write is refused where a member would be copied into it:
// start-up and the scan run as always, the copy fails naming the folder, and the run ends as a
// failed copy does: nothing reaches the modem's boot loader, and nothing is left.
TEST_F(AttackRunTest, DriveCFolderOpenToOthersIsRefusedWhereTheMemberIsCopied) {
  Write(DriveC() + "/~1~Z~6~2.$$$", "maybe somebody else's");
  ASSERT_EQ(::chmod(DriveC().c_str(), 0777), 0);
  StartSim(2);
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash"});
  StopSims();
  ::chmod(DriveC().c_str(), 0700);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, (std::vector<std::string>{
                         "ZAN 56K q3 flash utility initialized...", "Device present on COM2.",
                         "Press the FLASH! button to begin flashing the currently selected modem.",
                         "Flash data integrity check passed..  (2)", kComplete}));
  const std::string refusal = DriveC() + " may be written by other users";
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_FALSE(err.empty());
  EXPECT_NE(err.back().find("COM2 (" + ComPath(2) + "): flash failed: "), std::string::npos)
      << err.back();
  EXPECT_NE(err.back().find(refusal), std::string::npos) << err.back();
  EXPECT_NE(err.back().find("nothing was programmed"), std::string::npos) << err.back();
  EXPECT_EQ(Transcript(2),
            (std::vector<std::string>{"command AT", "command ATI3", "command ATY14"}));
  EXPECT_TRUE(SavedImages(2).empty());
  // The folder's files may be somebody else's: the clean-up left them alone.
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"drive-c/~1~Z~6~2.$$$"});
}

// Temporary files that older builds left directly in the drive-C folder (the seven names, set
// read-only) are gone after start-up; a file of the user's beside them stays.
TEST_F(AttackRunTest, OldLeftoversInTheDriveCFolderGoAtStartUp) {
  const char* const kSeven[] = {"~W~T~F~9.WAV", "~1~Z~6~1.$$$", "~1~W~1~Z.$$$", "~1~W~1~X.$$$",
                                "~1~Z~6~2.$$$", "~1~Z~6~Z.$$$", "~1~Z~6~X.$$$"};
  for (const char* name : kSeven) {
    const std::string path = DriveC() + "/" + name;
    Write(path, "left by an older build");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  }
  Write(DriveC() + "/notes.txt", "mine");
  StartSim(2);
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash"});
  StopSims();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(SavedImages(2).size(), 1u);
  EXPECT_TRUE(SavedImages(2)[0] == Workshop::Get().ImageText(Image::kMain));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"drive-c/notes.txt"});
  EXPECT_EQ(ReadWholeFile(DriveC() + "/notes.txt"), "mine");
}

// --build FILE must name a release; the bare program says it carries no firmware.
TEST_F(AttackRunTest, FilesThatAreNoReleaseAreRefusedWithOneLine) {
  const std::string fifo = Spare("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string file;
    std::string why;
  } cases[] = {
      {Spare("missing"), "No such file or directory"},
      {WorkingFolder(), "it is a folder"},
      {"/dev/zero", "it is not a regular file"},
      {fifo, "it is not a regular file"},
      {Workshop::Get().ImagePath(Image::kMain), "its configuration"},
      {ZAN_FLASH_CLI, "its configuration"},
  };
  StartSim(2);
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.file, {"--flash"});
    ASSERT_TRUE(run.finished) << c.file;
    EXPECT_EQ(run.exit_status, 4) << c.file;
    EXPECT_TRUE(run.out.empty()) << c.file;
    EXPECT_EQ(run.err.rfind("zanflash-cli: not a release: " + c.file + ": " + c.why, 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  const ToolResult bare =
      RunTool(ZAN_FLASH_CLI, {}, WorkingFolder(), Environment(ComPath(2)), kLimitMs);
  StopSims();
  EXPECT_EQ(bare.exit_status, 4);
  EXPECT_TRUE(bare.out.empty());
  EXPECT_NE(bare.err.find("carries no firmware"), std::string::npos) << bare.err;
  EXPECT_NE(bare.err.find("--build"), std::string::npos) << bare.err;
  EXPECT_TRUE(Transcript(2).empty()) << "a port was probed";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// SIGINT in the middle of the upload: the transfer stops, the port closes, the run's files go,
// stderr says the modem was left in its boot loader and how to finish; status 130. The next run
// finds the modem in flash mode and flashes it.
TEST_F(AttackRunTest, InterruptDuringTheUploadLeavesWordAndNoFiles) {
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string release = Workshop::Get().Release(big);
  StartSim(2, {"--baud", "115200"});
  auto run = Start({"--build", release, "--flash"}, Environment(ComPath(2)));
  ASSERT_TRUE(AwaitTranscript(2, "boot AT{A}", 30000));
  QThread::msleep(1500);  // the upload is under way: 100 KB take about nine seconds
  ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), SIGINT), 0);
  ASSERT_TRUE(run->waitForFinished(10000));
  const std::string err = run->readAllStandardError().toStdString();
  EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run->exitCode(), 130) << err;
  EXPECT_NE(err.find("stopped by SIGINT during the flash run: the modem on COM2 (" + ComPath(2)),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("left in its boot loader"), std::string::npos) << err;
  EXPECT_NE(err.find("\"Modem is in flash mode... resetting COM2.\""), std::string::npos) << err;
  const std::vector<std::string> out = Lines(run->readAllStandardOutput().toStdString());
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "Programming FLASHROM on COM2.");
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});

  // The modem as it was left: in its boot loader (a new simulator started there, since the
  // pseudo-terminal still hands the old one what its buffer held, which a real port's flush
  // discards).
  StopSims();
  StartSim(2, {"--start", "boot"});
  const CliRun again = RunCli(release, {"--flash"});
  StopSims();
  EXPECT_EQ(again.exit_status, 0) << again.err;
  ASSERT_GE(again.out.size(), 2u);
  EXPECT_EQ(again.out[1], "Modem is in flash mode... resetting COM2.");
  const std::vector<std::string> saved = SavedImages(2);
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(saved.back() == Workshop::Get().ImageText(Image::kBig));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// SIGTERM and SIGHUP outside a flash run end the program at once with 143 and 129, no files left.
TEST_F(AttackRunTest, SignalsOutsideAFlashRunEndAtOnce) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2, {"--answer-delay-ms", "ATI3=3000"});
  std::size_t probes = 0;
  for (const auto& [signal_number, status] : {std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
    auto run = Start({"--build", release, "--flash"}, Environment(ComPath(2)));
    ASSERT_TRUE(AwaitCount(2, "command ATI3", ++probes, 20000));
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(run->processId()), signal_number), 0);
    ASSERT_TRUE(run->waitForFinished(10000));
    EXPECT_LT(clock.elapsed(), 2000) << "the scan's wait ran on";
    EXPECT_EQ(run->exitCode(), status) << run->readAllStandardError().toStdString();
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
  StopSims();
}

// A reader of stdout that goes away (`| head -n 5`) does not stop the flash run: the modem gets
// its whole image and the status still tells the outcome.
TEST_F(AttackRunTest, ClosedStdoutNeverStopsTheFlashRun) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  auto run = Start({"--build", release, "--flash"}, Environment(ComPath(2)));
  ASSERT_TRUE(run->waitForReadyRead(20000));
  run->closeReadChannel(QProcess::StandardOutput);
  ASSERT_TRUE(run->waitForFinished(kLimitMs));
  StopSims();
  EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << "killed by a signal";
  EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
  ASSERT_EQ(SavedImages(2).size(), 1u);
  EXPECT_TRUE(SavedImages(2)[0] == Workshop::Get().ImageText(Image::kMain));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// stdout a pipe that nobody reads while the run lasts (`zanflash-cli ... --debug | sleep 40`),
// with a boot loader that echoes every record, so that debug mode logs a line for each, far more
// than a pipe holds: the upload goes on at line speed, the modem gets its whole image in time (no
// "No RX data timeout"), and once the pipe is read every line is there, none left out.
TEST_F(AttackRunTest, StdoutNobodyReadsNeverHoldsUpTheModem) {
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string release = Workshop::Get().Release(big);
  StartSim(2, {"--baud", "115200", "--echo-records"});
  std::map<std::string, std::string> environment = Environment(ComPath(2));
  environment.insert({{"CLI", ZAN_FLASH_CLI},
                      {"RELEASE", release},
                      {"GO", Spare("go")},
                      {"OUT", Spare("out")},
                      {"ERR", Spare("err")},
                      {"STATUS", Spare("status")},
                      {"XDG_STATE_HOME", StateHome()}});
  // The reader waits for the file GO before it reads a byte.
  auto pipeline = Start({"-c",
                         "{ \"$CLI\" --build \"$RELEASE\" --flash --debug 2>\"$ERR\"; "
                         "echo $? >\"$STATUS\"; } | "
                         "{ while [ ! -e \"$GO\" ]; do sleep 0.05; done; cat >\"$OUT\"; }"},
                        environment, "/bin/sh");
  // The run's last command reaches the modem while the pipe is still unread.
  const bool run_ended = AwaitTranscript(2, "command AT&F1S0=0&W&F2S0=0&W1YZ", 60000);
  Write(Spare("go"), "");
  ASSERT_TRUE(pipeline->waitForFinished(kLimitMs));
  StopSims();
  const std::string err = ReadWholeFile(Spare("err"));
  EXPECT_TRUE(run_ended) << "the run stalled behind its stdout: " << err;
  EXPECT_EQ(ReadWholeFile(Spare("status")), "0\n") << err;
  EXPECT_EQ(err.find("No RX data timeout"), std::string::npos) << err;
  EXPECT_EQ(err.find("left out"), std::string::npos) << err;
  ASSERT_EQ(SavedImages(2).size(), 1u);
  EXPECT_TRUE(SavedImages(2)[0] == Workshop::Get().ImageText(Image::kBig));

  // Every line arrived, in order: stdout holds the event log as the run log recorded it.
  const std::vector<std::string> out = Lines(ReadWholeFile(Spare("out")));
  const std::vector<std::string> logs = Names(StateHome() + "/zanflash");
  ASSERT_EQ(logs.size(), 1u);
  const std::vector<std::string> run_log =
      Lines(ReadWholeFile(StateHome() + "/zanflash/" + logs[0]));
  std::vector<std::string> logged;
  const std::size_t kStampWidth = std::string("2026-12-18T23:56:58.003Z  ").size();
  const auto begin = std::find(run_log.begin(), run_log.end(), "event log:");
  for (auto line = begin == run_log.end() ? begin : begin + 1;
       line != run_log.end() && !line->empty(); ++line) {
    // The run log shows the modem's line ends as escapes; a line on stdout holds none.
    std::string text = line->substr(std::min(line->size(), kStampWidth));
    for (const char* end : {"\\x0d", "\\x0a"}) {
      for (std::size_t at; (at = text.find(end)) != std::string::npos;) {
        text.erase(at, 4);
      }
    }
    logged.push_back(text);
  }
  EXPECT_GT(logged.size(), 1000u) << "the boot loader's echo was not logged";
  const auto differ = std::mismatch(out.begin(), out.end(), logged.begin(), logged.end());
  EXPECT_TRUE(out == logged) << out.size() << " lines on stdout, " << logged.size()
                             << " logged; first difference: "
                             << (differ.first == out.end() ? "-" : *differ.first) << " | "
                             << (differ.second == logged.end() ? "-" : *differ.second);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), kComplete);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A run killed outright (SIGKILL: nothing can be caught) leaves its folder and its image; the
// next run's start-up finds no live owner on it and removes it.
TEST_F(AttackRunTest, FolderOfAKilledRunGoesAtTheNextStart) {
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string release = Workshop::Get().Release(big);
  StartSim(2, {"--baud", "115200"});
  auto killed = Start({"--build", release, "--flash"}, Environment(ComPath(2)));
  ASSERT_TRUE(AwaitTranscript(2, "boot AT{A}", 30000));
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(10000));
  const std::vector<std::string> left = Leftovers();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].substr(left[0].size() - 13), "/~1~Z~6~2.$$$") << left[0];
  EXPECT_EQ(left[1].rfind("drive-c/run-", 0), 0u) << left[1];

  StopSims();
  StartSim(2, {"--start", "boot"});
  const CliRun scan = RunCli(release, {});
  StopSims();
  EXPECT_EQ(scan.exit_status, 0) << scan.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// In debug mode a modem that sends long stretches without CR cannot make the echo line grow
// without bound: a line reaching 1 KB is logged cut, and the flash run goes on.
TEST_F(AttackRunTest, DebugEchoOfBytesWithoutCrIsCut) {
  // A boot loader that times out at every pause prompts between records, the noise before it.
  StartSim(2, {"--baud", "115200", "--rx-timeout-ms", "50", "--noise", std::string(3000, 'x')});
  const CliRun run = RunCli(Workshop::Get().Release(ReleaseSpec{}), {"--flash", "--debug"});
  StopSims();
  ASSERT_TRUE(run.finished);
  std::size_t cut = 0;
  for (const std::string& line : run.out) {
    EXPECT_LE(line.size(), 1024u);
    cut += line.size() == 1024u ? 1 : 0;
  }
  EXPECT_GT(cut, 0u) << "no echo line was cut: " << run.out.size() << " lines, " << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), kComplete);
}

}  // namespace
}  // namespace zan::test
