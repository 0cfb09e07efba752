// Whole benches of zanflash-cli --flash --all against simulated modems: every device's event
// log behind its row, in the order of a run of its own, each device's outcome in the closing
// table, the bench's exit status, what each modem received and saved, and a stop by SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "payload/own_texts.h"
#include "tests/e2e/support/tool_run.h"
#include "tests/e2e/support/whole_run_fixture.h"
#include "tests/support/vt_screen.h"

namespace zan::test {
namespace {

const char kStartUp[] = "ZAN 56K q3 flash utility initialized...";
const char kOneModem[] = "Press the FLASH! button to begin flashing the currently selected modem.";
const char kComplete[] = "Complete.";

// Each run sees its device as COM1.
const std::vector<std::string> kFlashed{kStartUp,
                                        "Device present on COM1.",
                                        kOneModem,
                                        "Flash data integrity check passed..  (2)",
                                        "Entering FLASH mode on COM1.",
                                        "Modem needs flash update #1..  (2)",
                                        "Programming FLASHROM on COM1.",
                                        "Flash file upload sent successfully.",
                                        "Checking modem integrity...",
                                        "Modem responded correctly -- starting modem code.",
                                        "Resetting modem...",
                                        kComplete};
const std::vector<std::string> kOtherProduct{
    kStartUp, "Device present on COM1.", "No modems found to FLASH.",
    "Ensure that you have your modem installed and press the \"Start Over\" button.", kComplete};
const std::vector<std::string> kNothing{
    kStartUp, "No modems found to FLASH.",
    "Ensure that you have your modem installed and press the \"Start Over\" button.", kComplete};
const std::vector<std::string> kUnplugged{kStartUp,
                                          "Device present on COM1.",
                                          kOneModem,
                                          "Flash data integrity check passed..  (2)",
                                          "Entering FLASH mode on COM1.",
                                          "Modem needs flash update #1..  (2)",
                                          "Programming FLASHROM on COM1.",
                                          "Flash file upload did not complete successfully.",
                                          kComplete};
const std::vector<std::string> kUpToDate{kStartUp,
                                         "Device present on COM1.",
                                         kOneModem,
                                         "Flash data integrity check passed..  (2)",
                                         "Entering FLASH mode on COM1.",
                                         "Modem does not need flash update #1..  (2)",
                                         kComplete};
const std::vector<std::string> kRefused{kStartUp, "Device present on COM1.", kOneModem};

// One row of the closing table, its columns split at runs of two or more blanks.
struct TableRow {
  std::string product;
  std::string outcome;
  std::string bytes;
};

std::map<std::string, TableRow> Table(const std::string& err) {
  std::map<std::string, TableRow> table;
  bool inside = false;
  for (const std::string& line : Lines(err)) {
    if (line.rfind("device  ", 0) == 0 || line.rfind("appareil  ", 0) == 0) {  // en, fr
      inside = true;
      continue;
    }
    if (!inside || line.rfind("zanflash-cli: ", 0) == 0) {
      continue;
    }
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t gap = line.find("  ", at);
      cells.push_back(line.substr(at, gap - at));
      if (gap == std::string::npos) {
        break;
      }
      at = line.find_first_not_of(' ', gap);
    }
    // The product may carry the reason in parentheses after two blanks.
    if (cells.size() == 6) {
      cells[1] += "  " + cells[2];
      cells.erase(cells.begin() + 2);
    }
    if (cells.size() == 5) {
      table[cells[0]] = {cells[1], cells[2], cells[3]};
    }
  }
  return table;
}

// The stdout lines behind "ROW: ", without the prefix, in order.
std::vector<std::string> LinesOf(const std::vector<std::string>& out, const std::string& row) {
  std::vector<std::string> lines;
  const std::string prefix = row + ": ";
  for (const std::string& line : out) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      lines.push_back(line.substr(prefix.size()));
    }
  }
  return lines;
}

struct Device {
  int port;                          // the simulator on COMn, or 0 for none
  std::vector<std::string> options;  // of that simulator
  std::vector<std::string> log;      // the row's event log
  std::string outcome;               // in the table
  std::string product;
};

struct BenchCase {
  const char* name;
  ReleaseSpec release;
  std::vector<Device> devices;  // COM1 to COM4
  int exit_status;
};

void PrintTo(const BenchCase& c, std::ostream* os) {
  *os << c.name;
}

ReleaseSpec ForCountry(int country) {
  ReleaseSpec recipe;
  recipe.countries = {country};
  return recipe;
}

const char kFound[] = "ZAN 56K q3 modem found.";
const char kNotOurs[] = "Modem is not a ZAN 56K q3.";
const char kNoDevice[] = "No modem found.  (no such device)";

const BenchCase kCases[] = {
    // One to flash, one of another product, one unplugged in mid-upload, one up to date: the
    // failure of one run fails the bench and touches no other.
    {"four_modems_one_unplugged",
     {},
     {{1, {}, kFlashed, "flashed", kFound},
      {2, {"--ati3", "other"}, kOtherProduct, "no modem", kNotOurs},
      {3, {"--unplug-after", "2000"}, kUnplugged, "FAILED", kFound},
      {4, {"--model", "other"}, kUpToDate, "up to date", kFound}},
     1},
    {"flashed_and_up_to_date",
     {},
     {{1, {"--model", "other"}, kUpToDate, "up to date", kFound},
      {0, {}, kNothing, "no modem", kNoDevice},
      {3, {}, kFlashed, "flashed", kFound},
      {0, {}, kNothing, "no modem", kNoDevice}},
     0},
    // A country mismatch refuses its own modem only; here it is the only one.
    {"incompatible_only",
     ForCountry(1),
     {{0, {}, kNothing, "no modem", kNoDevice},
      {2, {}, kRefused, "incompatible", kFound},
      {0, {}, kNothing, "no modem", kNoDevice},
      {0, {}, kNothing, "no modem", kNoDevice}},
     3},
    {"no_modem_anywhere",
     {},
     {{0, {}, kNothing, "no modem", kNoDevice},
      {0, {}, kNothing, "no modem", kNoDevice},
      {0, {}, kNothing, "no modem", kNoDevice},
      {0, {}, kNothing, "no modem", kNoDevice}},
     2},
};

class BenchRunCases : public WholeRunFixture, public testing::WithParamInterface<BenchCase> {};

TEST_P(BenchRunCases, Run) {
  const BenchCase& c = GetParam();
  Workshop& workshop = Workshop::Get();
  const std::string release = workshop.Release(c.release);
  for (const Device& device : c.devices) {
    if (device.port != 0) {
      StartSim(device.port, device.options);
    }
  }
  // A sound plug-in that notes each call: the bench's runs must never use it.
  const std::string sound_calls = DriveC() + "-sound-calls";
  const CliRun run = RunCli(
      release, {"--flash", "--all"},
      {{"ZANFLASH_SOUND_PLUGIN", ZAN_FAKE_SOUND_PLUGIN}, {"ZAN_FAKE_SOUND_LOG", sound_calls}});
  StopSims();

  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
  EXPECT_FALSE(std::filesystem::exists(sound_calls)) << "a run of the bench played the sound";
  std::map<std::string, TableRow> table = Table(run.err);
  EXPECT_EQ(table.size(), 4u) << run.err;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < c.devices.size(); ++i) {
    const Device& device = c.devices[i];
    const std::string row = "COM" + std::to_string(i + 1);
    EXPECT_EQ(LinesOf(run.out, row), device.log) << row;
    lines += device.log.size();
    const auto found = table.find(row);
    ASSERT_NE(found, table.end()) << row << " is not in the table:\n" << run.err;
    EXPECT_EQ(found->second.outcome, device.outcome) << row << "\n" << run.err;
    EXPECT_EQ(found->second.product, device.product) << row;
  }
  EXPECT_EQ(run.out.size(), lines) << "stdout holds a line that is no row's";

  if (c.exit_status == 1) {
    // What each modem received and kept.
    const std::string image = workshop.ImageText(Image::kMain);
    ASSERT_EQ(SavedImages(1).size(), 1u);
    EXPECT_TRUE(SavedImages(1)[0] == image) << "COM1's image differs from the HEX in the build";
    EXPECT_EQ(table["COM1"].bytes, std::to_string(image.size()));
    EXPECT_EQ(Transcript(2), (std::vector<std::string>{"command AT", "command ATI3"}));
    ASSERT_EQ(SavedImages(3).size(), 1u);
    EXPECT_LT(SavedImages(3)[0].size(), 2000u);
    // The bytes handed to the line before it went, at most the image.
    EXPECT_TRUE(table["COM3"].bytes == "-" ||
                std::stoll(table["COM3"].bytes) < static_cast<long long>(image.size()))
        << table["COM3"].bytes;
    EXPECT_EQ(SavedImages(4).size(), 0u);
    EXPECT_EQ(table["COM4"].bytes, "-");
  }
  if (c.exit_status == 3) {
    EXPECT_NE(run.err.find("COM2: Incorrect flash utility for modem.\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(Transcript(2),
              (std::vector<std::string>{"command AT", "command ATI3", "command ATY14"}));
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchRunCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BenchCase>& info) {
                           return std::string(info.param.name);
                         });

class BenchRunTest : public WholeRunFixture {
 protected:
  // zanflash-cli --build `release` --flash --all in the run's own folders and ports, left
  // running.
  void StartBench(QProcess& bench, const std::string& release, const QStringList& more = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZANFLASH_DRIVE_C", QString::fromStdString(DriveC()));
    environment.insert("ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null");
    for (int n = 1; n <= 4; ++n) {
      environment.insert(QString("ZANFLASH_COM%1").arg(n), QString::fromStdString(ComPath(n)));
    }
    bench.setProcessEnvironment(environment);
    bench.setWorkingDirectory(QString::fromStdString(WorkingFolder()));
    bench.start(ZAN_FLASH_CLI_PATH,
                QStringList{"--build", QString::fromStdString(release), "--flash", "--all"} + more);
  }

  // The processes the bench has started and that still run.
  static std::vector<pid_t> Children(const QProcess& bench) {
    const std::string pid = std::to_string(bench.processId());
    std::ifstream in("/proc/" + pid + "/task/" + pid + "/children");
    std::vector<pid_t> children;
    for (long child = 0; in >> child;) {
      children.push_back(static_cast<pid_t>(child));
    }
    return children;
  }

  // Reads stdout into `out` until it holds every one of the texts (a minute at most).
  static void WaitForOut(QProcess& bench, std::string& out, const std::vector<std::string>& texts) {
    QElapsedTimer clock;
    clock.start();
    const auto all_there = [&out, &texts] {
      return std::all_of(texts.begin(), texts.end(), [&out](const std::string& text) {
        return out.find(text) != std::string::npos;
      });
    };
    while (!all_there() && clock.elapsed() < 60000) {
      bench.waitForReadyRead(100);
      out += bench.readAllStandardOutput().toStdString();
    }
  }
};

// Devices named with --port are the whole bench; each row is the device's short name, and
// nothing else is probed.
TEST_F(BenchRunTest, NamedDevicesAreTheBench) {
  const std::string release = Workshop::Get().Release({});
  StartSim(2);
  StartSim(4, {"--model", "other"});
  StartSim(3);
  const CliRun run = RunCli(release, {"--flash", "--all", "--port", ComPath(2), "--port",
                                      ComPath(4), "--port", ComPath(2)});
  StopSims();

  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(LinesOf(run.out, "com2"), kFlashed);
  EXPECT_EQ(LinesOf(run.out, "com4"), kUpToDate);
  EXPECT_EQ(run.out.size(), kFlashed.size() + kUpToDate.size());
  std::map<std::string, TableRow> table = Table(run.err);
  EXPECT_EQ(table.size(), 2u) << run.err;
  EXPECT_EQ(table["com2"].outcome, "flashed");
  EXPECT_EQ(table["com4"].outcome, "up to date");
  EXPECT_EQ(Transcript(3), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(BenchRunTest, RefusesWhatIsNotARelease) {
  const CliRun run = RunCli(WorkingFolder(), {"--flash", "--all"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_NE(run.err.find(WorkingFolder() + " is not a release"), std::string::npos) << run.err;
  EXPECT_EQ(RunCli(Workshop::Get().Release({}), {"--all"}).exit_status, 4);
}

// Off a terminal, stderr carries one progress line per device per 25 % of its upload, from the
// runs' own reports, and none once a device's quarter has been told.
TEST_F(BenchRunTest, ProgressComesPerQuarter) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(1, {"--baud", "115200"});
  StartSim(2, {"--baud", "115200"});
  const CliRun run = RunCli(release, {"--flash", "--all"});
  StopSims();

  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string size = std::to_string(Workshop::Get().ImageText(Image::kBig).size());
  for (const std::string& row : std::vector<std::string>{"COM1", "COM2"}) {
    std::vector<int> quarters;
    for (const std::string& line : Lines(run.err)) {
      const std::string prefix = row + ": upload ";
      if (line.compare(0, prefix.size(), prefix) == 0) {
        const int percent = std::stoi(line.substr(prefix.size()));
        EXPECT_NE(line.find("/" + size + " bytes"), std::string::npos) << line;
        quarters.push_back(percent / 25);
      }
    }
    // The upload takes about nine seconds and the runs report about once a second.
    ASSERT_GE(quarters.size(), 3u) << row << "\n" << run.err;
    EXPECT_LE(quarters.size(), 4u) << row << "\n" << run.err;
    EXPECT_GE(quarters.front(), 1) << row;
    for (std::size_t i = 1; i < quarters.size(); ++i) {
      EXPECT_GT(quarters[i], quarters[i - 1]) << row << "\n" << run.err;
    }
  }
  EXPECT_EQ(SavedImages(1).size(), 1u);
  EXPECT_EQ(SavedImages(2).size(), 1u);
}

// -q: no progress lines, only the runs' verdicts and the table. The upload lasts long enough
// (about nine seconds) that every quarter would be told without it.
TEST_F(BenchRunTest, QuietBenchTellsNoProgress) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(2, {"--baud", "115200"});
  const CliRun run = RunCli(release, {"-q", "--flash", "--all", "-p", ComPath(2)});
  StopSims();

  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(LinesOf(run.out, "com2"), kFlashed);
  EXPECT_EQ(Table(run.err)["com2"].outcome, "flashed") << run.err;
  for (const std::string& line : Lines(run.err)) {
    EXPECT_EQ(line.find("upload"), std::string::npos) << line;
  }
}

// The runs read the release the bench opened, through the descriptor they inherit: another
// release renamed over its name once the bench has started changes nothing they flash.
TEST_F(BenchRunTest, RunsReadTheReleaseTheBenchOpened) {
  Workshop& workshop = Workshop::Get();
  ReleaseSpec other;
  other.main = Image::kBig;
  const std::string path = DriveC() + "/../bench-release";
  std::filesystem::copy_file(workshop.Release({}), path);
  std::filesystem::copy_file(workshop.Release(other), path + ".new");
  StartSim(1);
  StartSim(2);

  QProcess bench;
  StartBench(bench, path);
  ASSERT_TRUE(bench.waitForStarted(10000));
  std::string out;
  WaitForOut(bench, out, {"COM1: ZAN 56K q3 flash utility initialized..."});
  std::filesystem::rename(path + ".new", path);
  ASSERT_TRUE(bench.waitForFinished(60000));
  out += bench.readAllStandardOutput().toStdString();
  EXPECT_EQ(bench.exitCode(), 0) << bench.readAllStandardError().toStdString();
  EXPECT_EQ(LinesOf(Lines(out), "COM1"), kFlashed);
  for (const int n : {1, 2}) {
    ASSERT_EQ(SavedImages(n).size(), 1u) << "COM" << n;
    EXPECT_TRUE(SavedImages(n)[0] == workshop.ImageText(Image::kMain)) << "COM" << n;
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// SIGTERM in mid-upload reaches every run; the bench ends with 143 and names the modems that
// were left in their boot loaders (from the runs' events, whatever the release's language), and
// no run's files stay behind.
class BenchStopTest : public BenchRunTest, public testing::WithParamInterface<const char*> {};

TEST_P(BenchStopTest, SigtermStopsEveryRun) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  recipe.language = GetParam();
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(1, {"--baud", "115200"});
  StartSim(3, {"--baud", "115200"});

  QProcess bench;
  StartBench(bench, release);
  ASSERT_TRUE(bench.waitForStarted(10000));

  // Until both are uploading: the modem has answered the switch to programming.
  QElapsedTimer clock;
  clock.start();
  while ((TranscriptTime(1, "boot AT{A}") < 0 || TranscriptTime(3, "boot AT{A}") < 0) &&
         clock.elapsed() < 60000) {
    bench.waitForReadyRead(100);
  }
  QThread::msleep(1500);
  ::kill(static_cast<pid_t>(bench.processId()), SIGTERM);
  ASSERT_TRUE(bench.waitForFinished(30000));
  const std::string err = bench.readAllStandardError().toStdString();
  EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(bench.exitCode(), 143) << err;
  const int language = LanguageOfLocaleName(GetParam());
  EXPECT_NE(err.find(SayIn(language, OwnText::kBenchLeftIn, {"COM1, COM3"}) + "\n"),
            std::string::npos)
      << err;
  std::map<std::string, TableRow> table = Table(err);
  const bool french = std::string(GetParam()) == "fr";
  EXPECT_EQ(table["COM1"].outcome, french ? "interrompu" : "stopped") << err;
  EXPECT_EQ(table["COM3"].outcome, french ? "interrompu" : "stopped") << err;
  EXPECT_EQ(table["COM2"].outcome, french ? "aucun modem" : "no modem") << err;
  StopSims();
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, BenchStopTest, testing::Values("en", "fr"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// A modem that vanished once its boot loader had the model question: the run failed and left
// the modem in its boot loader, and the bench says so: FAILED, exit 1.
TEST_F(BenchRunTest, AModemThatVanishedAfterTheModelQuestionFailsTheBench) {
  const std::string release = Workshop::Get().Release({});
  StartSim(1, {"--model", "other", "--unplug-after", "28"});
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--all"});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  std::map<std::string, TableRow> table = Table(run.err);
  EXPECT_EQ(table["COM1"].outcome, "FAILED") << run.err;
  EXPECT_EQ(table["COM1"].bytes, "-") << run.err;
  EXPECT_EQ(table["COM2"].outcome, "flashed") << run.err;
  EXPECT_EQ(Transcript(1).back().rfind("unplugged bytes=28", 0), 0u) << Transcript(1).back();
}

// --all --json: every run's objects, each naming its device, then one bench object with the
// table's rows and the bench's exit status; every object fits the schema.
TEST_F(BenchRunTest, AllJsonWritesEveryRunsObjectsThenTheBench) {
  const std::string release = Workshop::Get().Release({});
  StartSim(1);
  StartSim(2, {"--ati3", "other"});
  StartSim(3, {"--unplug-after", "2000"});
  StartSim(4, {"--model", "other"});
  const CliRun run = RunCli(release, {"--flash", "--all", "--json"});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  ASSERT_FALSE(run.out.empty());

  std::map<std::string, std::vector<std::string>> logs;
  std::map<std::string, std::string> outcomes;
  for (std::size_t i = 0; i + 1 < run.out.size(); ++i) {
    const QJsonObject object =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.out[i])).object();
    ASSERT_TRUE(object["device"].isString()) << run.out[i];
    const std::string device = object["device"].toString().toStdString();
    const std::string type = object["type"].toString().toStdString();
    if (type == "log") {
      logs[device].push_back(object["text"].toString().toStdString());
    } else if (type == "verdict") {
      outcomes[device] = object["outcome"].toString().toStdString();
    }
  }
  EXPECT_EQ(logs[ComPath(1)], kFlashed);
  EXPECT_EQ(logs[ComPath(2)], kOtherProduct);
  EXPECT_EQ(logs[ComPath(3)], kUnplugged);
  EXPECT_EQ(logs[ComPath(4)], kUpToDate);
  EXPECT_EQ(outcomes, (std::map<std::string, std::string>{{ComPath(1), "flashed"},
                                                          {ComPath(2), "no-modem"},
                                                          {ComPath(3), "failed"},
                                                          {ComPath(4), "not-needed"}}));
  const QJsonObject bench =
      QJsonDocument::fromJson(QByteArray::fromStdString(run.out.back())).object();
  EXPECT_EQ(bench["type"].toString().toStdString(), "bench");
  EXPECT_EQ(bench["exit_status"].toInt(), 1);
  const QJsonArray rows = bench["rows"].toArray();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].toObject()["device"].toString().toStdString(), ComPath(1));
  EXPECT_EQ(rows[0].toObject()["outcome"].toString().toStdString(), "flashed");
  EXPECT_EQ(rows[0].toObject()["bytes"].toInteger(),
            static_cast<qint64>(Workshop::Get().ImageText(Image::kMain).size()));
  EXPECT_EQ(rows[2].toObject()["outcome"].toString().toStdString(), "failed");
  EXPECT_TRUE(rows[3].toObject()["bytes"].isNull());
  // stderr is as without --json: the table closes it.
  EXPECT_EQ(Table(run.err).size(), 4u) << run.err;

  const std::string path = DriveC() + "/../bench.jsonl";
  {
    std::ofstream out(path);
    for (const std::string& line : run.out) {
      out << line << "\n";
    }
  }
  const int raw = std::system(
      (std::string(ZAN_PYTHON) + " " + ZAN_VALIDATE_EVENTS + " " + ZAN_EVENTS_SCHEMA + " " + path)
          .c_str());
  const int valid = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  if (valid == 77) {
    GTEST_SKIP() << "python3-jsonschema is missing (scripts/setup.sh installs it)";
  }
  EXPECT_EQ(valid, 0);
}

// A bench larger than the number of runs the run-log folder keeps: the bench counts as one run,
// so every device keeps a log of its own, and the older runs make room for it.
TEST_F(BenchRunTest, EveryDeviceOfALargeBenchKeepsItsRunLog) {
  constexpr int kDevices = 16;
  const std::string release = Workshop::Get().Release({});
  const std::string folder = StateHome() + "/zanflash";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  std::vector<std::string> older;
  for (int n = 1; n <= 6; ++n) {
    older.push_back("run-20000101-00000" + std::to_string(n) + "-000-" + std::to_string(n) +
                    ".log");
    std::ofstream(folder + "/" + older.back()) << "an older run\n";
  }
  std::vector<std::string> arguments{"--flash", "--all"};
  for (int n = 1; n <= kDevices; ++n) {
    StartSim(n);
    arguments.push_back("--port");
    arguments.push_back(ComPath(n));
  }
  const CliRun run = RunCli(release, arguments, {{"ZANFLASH_RUN_LOGS_KEPT", "4"}});
  StopSims();

  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::map<std::string, TableRow> table = Table(run.err);
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kDevices)) << run.err;
  for (const auto& [row, cells] : table) {
    EXPECT_EQ(cells.outcome, "flashed") << row;
  }
  // The bench and the three newest older runs.
  std::set<std::string> devices;
  std::vector<std::string> kept_older;
  for (const std::string& name : Names(folder)) {
    if (name.find("-bench") == std::string::npos) {
      kept_older.push_back(name);
      continue;
    }
    const std::string text = ReadWholeFile(std::string(folder).append("/").append(name));
    EXPECT_NE(text.find("\nexit status: 0\n"), std::string::npos) << name;
    const std::string heading = "\nport:     COM1 (";
    const std::size_t port = text.find(heading);
    ASSERT_NE(port, std::string::npos) << name << "\n" << text;
    const std::size_t from = port + heading.size();
    devices.insert(text.substr(from, text.find(')', from) - from));
  }
  EXPECT_EQ(kept_older, std::vector<std::string>(older.begin() + 3, older.end()));
  std::set<std::string> expected;
  for (int n = 1; n <= kDevices; ++n) {
    expected.insert(ComPath(n));
  }
  EXPECT_EQ(devices, expected) << "one log per device, each naming its own device";
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Under a hard limit on open files too low for the bench, no run starts: the bench says what it
// needs, names the limit and how many devices fit; that many then do run under the same limit.
TEST_F(BenchRunTest, ABenchBeyondTheOpenFileLimitSaysHowManyFit) {
  const QString prlimit = QStandardPaths::findExecutable("prlimit");
  if (prlimit.isEmpty()) {
    GTEST_SKIP() << "prlimit (util-linux) is missing; scripts/setup.sh installs it";
  }
  const std::string release = Workshop::Get().Release({});
  const std::map<std::string, std::string> environment{
      {"ZANFLASH_DRIVE_C", DriveC()},
      {"XDG_STATE_HOME", StateHome()},
      {"ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null"}};
  // Devices that do not exist: each run ends at once with no modem found.
  const auto bench = [&](int devices) {
    std::vector<std::string> arguments{"--nofile=40:40", ZAN_FLASH_CLI_PATH, "--build",
                                       release,          "--flash",          "--all"};
    for (int n = 1; n <= devices; ++n) {
      arguments.push_back("--port");
      arguments.push_back(WorkingFolder() + "/absent" + std::to_string(n));
    }
    return RunTool(prlimit.toStdString(), arguments, WorkingFolder(), environment, 90000);
  };

  const ToolResult refused = bench(40);
  ASSERT_TRUE(refused.finished) << refused.err;
  EXPECT_EQ(refused.exit_status, 4) << refused.err;
  EXPECT_EQ(refused.out, "");
  const std::vector<std::string> err = Lines(refused.err);
  ASSERT_EQ(err.size(), 1u) << refused.err;
  EXPECT_EQ(err[0].rfind("zanflash-cli: a bench of 40 devices needs ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find(" may have only 40 "), std::string::npos) << err[0];
  EXPECT_NE(err[0].find("RLIMIT_NOFILE"), std::string::npos) << err[0];
  EXPECT_NE(err[0].find("hard limit of 40"), std::string::npos) << err[0];
  const std::size_t fit_end = err[0].find(" devices fit");
  ASSERT_NE(fit_end, std::string::npos) << err[0];
  const std::size_t fit_start = err[0].rfind(' ', fit_end - 1) + 1;
  const int fit = std::stoi(err[0].substr(fit_start, fit_end - fit_start));
  EXPECT_GT(fit, 0) << err[0];
  EXPECT_LT(fit, 40) << err[0];
  EXPECT_EQ(Names(StateHome() + "/zanflash"), std::vector<std::string>{}) << "no run started";

  const ToolResult fitting = bench(fit);
  ASSERT_TRUE(fitting.finished) << fitting.err;
  EXPECT_EQ(fitting.exit_status, 2) << fitting.err;
  EXPECT_EQ(fitting.err.find("cannot start a run"), std::string::npos) << fitting.err;
  EXPECT_EQ(Table(fitting.err).size(), static_cast<std::size_t>(fit)) << fitting.err;
}

// A bench of 16 with a pseudo-terminal as its terminal (stdout and stderr both), once on a
// terminal tall enough for a line per device and once on one too low for them, where the block
// is a summary; and once with stdout redirected to a file, the terminal holding stderr alone. The
// bytes are replayed on a terminal of the test's own: it ends holding every
// device's log lines, the closing lines and the table, and no live line at all. The bytes
// written grow linearly with the devices (a line of the block is written again only when it
// changed, a few times a second at most), where one redraw of every line per event grew as
// their square.
struct TerminalSize {
  const char* name;
  unsigned short rows;
  unsigned short columns;
  bool out_to_file;  // stdout redirected, the log lines in a file
};

class BenchOnATerminalTest : public BenchRunTest,
                             public testing::WithParamInterface<TerminalSize> {};

TEST_P(BenchOnATerminalTest, LeavesTheLogsAndTheTableAndNoLiveLine) {
  constexpr int kDevices = 16;
  const TerminalSize size = GetParam();
  const std::string release = Workshop::Get().Release({});
  std::vector<std::string> arguments{ZAN_FLASH_CLI_PATH, "--build", release, "--flash", "--all"};
  for (int n = 1; n <= kDevices; ++n) {
    StartSim(n, {"--baud", "115200"});
    arguments.push_back("--port");
    arguments.push_back(ComPath(n));
  }
  ExportEnvironment();
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  winsize window{};
  window.ws_row = size.rows;
  window.ws_col = size.columns;
  const std::string out_file = WorkingFolder() + "/out.txt";  // made before the fork
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &window);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = size.out_to_file ? ::open(out_file.c_str(), O_WRONLY | O_CREAT, 0600) : 1;
    if (out >= 0 && ::dup2(out, 1) == 1 && ::chdir(WorkingFolder().c_str()) == 0) {
      ::execv(argv[0], argv.data());
    }
    ::_exit(127);
  }
  // A device's live line while it uploads, and the summary's line of counts.
  const std::regex live_line("com[0-9]+ +[0-9]+%  .*|[0-9]+ (starting|uploading|done)(, .*)?");
  const auto live = [&live_line](const std::string& line) {
    return std::regex_match(line, live_line);
  };
  bool saw_live = false;
  test::VtScreen screen(size.rows, size.columns);
  std::size_t bytes = 0;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (clock.elapsed() > 120000) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the bench did not end in two minutes";
      break;
    }
    if (::poll(&ready, 1, 1000) <= 0) {
      continue;
    }
    char buffer[65536];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
      break;  // the terminal's last user has gone (EIO)
    }
    bytes += static_cast<std::size_t>(got);
    screen.Feed(std::string(buffer, static_cast<std::size_t>(got)));
    const std::vector<std::string> shown = screen.Lines();
    saw_live = saw_live || std::any_of(shown.begin(), shown.end(), live);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  StopSims();

  const std::vector<std::string> lines = screen.Lines();
  std::string all;
  for (const std::string& line : lines) {
    all += line + "\n";
  }
  ASSERT_TRUE(WIFEXITED(status)) << all;
  EXPECT_EQ(WEXITSTATUS(status), 0) << all;
  EXPECT_EQ(screen.Unknown(), "");
  const std::map<std::string, TableRow> table = Table(all);
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kDevices)) << all;
  for (int n = 1; n <= kDevices; ++n) {
    const std::string row = "com" + std::to_string(n);
    // Its log lines, then its closing line (when stdout and stderr share the terminal).
    std::vector<std::string> log = LinesOf(lines, row);
    ASSERT_FALSE(log.empty()) << row << "\n" << all;
    EXPECT_EQ(log.back().rfind("zanflash-cli: ", 0), 0u) << log.back();
    log.pop_back();
    if (size.out_to_file) {
      EXPECT_EQ(log, std::vector<std::string>{}) << row << "\n" << all;
      log = LinesOf(Lines(ReadWholeFile(out_file)), row);
    }
    EXPECT_EQ(log, kFlashed) << row << "\n" << all;
    EXPECT_EQ(table.count(row) == 1 ? table.at(row).outcome : "", "flashed") << row;
    // Its row in the table is the only line that begins with the row and a blank.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [&row](const std::string& line) { return line.rfind(row + " ", 0) == 0; }),
        1)
        << row << "\n"
        << all;
    EXPECT_EQ(SavedImages(n).size(), 1u) << row;
  }
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), live)) << all;
  EXPECT_TRUE(saw_live) << "the live block was never shown";
  // Every device keeps a run log of its own.
  std::set<std::string> logs;
  for (const std::string& name : Names(StateHome() + "/zanflash")) {
    const std::string text = ReadWholeFile(StateHome() + "/zanflash/" + name);
    const std::string heading = "\nport:     COM1 (";
    const std::size_t port = text.find(heading);
    ASSERT_NE(port, std::string::npos) << name;
    const std::size_t from = port + heading.size();
    logs.insert(text.substr(from, text.find(')', from) - from));
  }
  EXPECT_EQ(logs.size(), static_cast<std::size_t>(kDevices));
  // What stays on the terminal is about 1.3 KB a device; the live block may add as much again
  // for each second of the run, a few frames of it, each line only when it changed.
  std::size_t kept = 0;
  for (const std::string& line : lines) {
    kept += line.size() + 1;
  }
  std::cout << "bytes to the terminal: " << bytes << " (" << kept << " kept) for " << kDevices
            << " devices on " << size.rows << " lines\n";
  EXPECT_LT(bytes, static_cast<std::size_t>(kDevices) * 8192) << "kept " << kept;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BenchOnATerminalTest,
                         testing::Values(TerminalSize{"a_line_per_device", 40, 100, false},
                                         TerminalSize{"a_summary", 10, 80, false},
                                         TerminalSize{"stdout_redirected", 24, 80, true}),
                         [](const testing::TestParamInfo<TerminalSize>& info) {
                           return std::string(info.param.name);
                         });

// A bench with no device at all (no COMn set, nothing discovered), or whose --port rows name
// none, ends at once: exit 2, "no modem found".
TEST_F(BenchRunTest, NoDeviceAtAllEndsAtOnce) {
  const std::string release = Workshop::Get().Release({});
  const std::map<std::string, std::string> no_ports{
      {"ZANFLASH_COM1", ""}, {"ZANFLASH_COM2", ""}, {"ZANFLASH_COM3", ""}, {"ZANFLASH_COM4", ""}};
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--flash", "--all"},
        std::vector<std::string>{"--flash", "--all", "--port", "1"}}) {
    const CliRun run = RunCli(release, arguments, no_ports);
    ASSERT_TRUE(run.finished) << "the bench without a device did not end";
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("zanflash-cli: no modem found: ", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A run stopped with SIGSTOP cannot act on the stop signal the bench hands on: after a bounded
// time it is killed, and the bench ends with the signal's status.
TEST_F(BenchRunTest, ARunThatDoesNotEndAfterTheStopIsKilled) {
  const std::string release = Workshop::Get().Release({});
  StartSim(2, {"--baud", "115200"});
  QProcess bench;
  StartBench(bench, release, {"--port", QString::fromStdString(ComPath(2))});
  ASSERT_TRUE(bench.waitForStarted(10000));
  std::string out;
  WaitForOut(bench, out, {"Device present on COM1."});
  const std::vector<pid_t> children = Children(bench);
  ASSERT_EQ(children.size(), 1u) << out;
  ASSERT_EQ(::kill(children[0], SIGSTOP), 0);
  ::kill(static_cast<pid_t>(bench.processId()), SIGINT);
  QThread::msleep(300);
  ::kill(static_cast<pid_t>(bench.processId()), SIGINT);
  const bool ended = bench.waitForFinished(30000);
  if (!ended) {
    ::kill(children[0], SIGKILL);
    bench.kill();
    bench.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "the bench never ended";
  const std::string err = bench.readAllStandardError().toStdString();
  EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(bench.exitCode(), 130) << err;
  EXPECT_NE(err.find("did not end within"), std::string::npos) << err;
  StopSims();
}

// A run killed outright in the middle of its upload can say nothing itself: the bench says that
// the modem was left in its boot loader, and how many bytes it had been sent.
TEST_F(BenchRunTest, ARunKilledMidUploadIsReportedInItsBootLoader) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(2, {"--baud", "115200"});
  QProcess bench;
  StartBench(bench, release, {"--port", QString::fromStdString(ComPath(2))});
  ASSERT_TRUE(bench.waitForStarted(10000));
  std::string out;
  WaitForOut(bench, out, {"Programming FLASHROM on COM1."});
  QThread::msleep(2500);  // a few progress reports: 100 KB take about nine seconds
  const std::vector<pid_t> children = Children(bench);
  ASSERT_EQ(children.size(), 1u) << out;
  ASSERT_EQ(::kill(children[0], SIGKILL), 0);
  ASSERT_TRUE(bench.waitForFinished(30000));
  StopSims();
  const std::string err = bench.readAllStandardError().toStdString();
  EXPECT_EQ(bench.exitCode(), 1) << err;
  const std::string said = ": the run was killed by SIGKILL during the upload (";
  const std::size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  long long sent = 0;
  long long total = 0;
  ASSERT_EQ(std::sscanf(err.c_str() + at + said.size(), "%lld of %lld bytes sent", &sent, &total),
            2)
      << err;
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, total);
  EXPECT_NE(err.find("the modem was left in its boot loader", at), std::string::npos) << err;
}

}  // namespace
}  // namespace zan::test
