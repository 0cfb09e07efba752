// Whole runs of zanflash-cli --json against simulated modems, one for each way a run ends: every
// object of the stream against the schema in docs/, the stream's start and its one verdict last,
// the verdict's outcome, reason and exit status (the process's own), and the log objects' texts
// exactly the lines the same run prints without --json.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

QJsonObject Object(const std::string& line) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::string Text(const QJsonObject& object, const char* key) {
  return object[key].toString().toStdString();
}

// The texts of the stream's log objects, in order.
std::vector<std::string> LogTexts(const std::vector<std::string>& stream) {
  std::vector<std::string> texts;
  for (const std::string& line : stream) {
    const QJsonObject object = Object(line);
    if (Text(object, "type") == "log") {
      texts.push_back(Text(object, "text"));
    }
  }
  return texts;
}

// The schema's validator on a stream: 0 when it holds (77: the validator is not installed).
int Validate(const std::vector<std::string>& stream, int exit_status, const std::string& folder) {
  const std::string path = folder + "/stream.jsonl";
  {
    std::ofstream out(path);
    for (const std::string& line : stream) {
      out << line << "\n";
    }
  }
  const std::string command = std::string(ZAN_PYTHON) + " " + ZAN_VALIDATE_EVENTS + " " +
                              ZAN_EVENTS_SCHEMA + " --run --exit " + std::to_string(exit_status) +
                              " " + path;
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class JsonRunTest : public WholeRunFixture {
 protected:
  // Checks a --json run: its stream against the schema, and its verdict.
  void ExpectVerdict(const CliRun& run, int exit_status, const std::string& outcome,
                     const std::string& reason, bool boot_loader = false) {
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, exit_status) << run.err;
    ASSERT_FALSE(run.out.empty()) << run.err;
    const int valid = Validate(run.out, run.exit_status, DriveC() + "/..");
    if (valid == 77) {
      GTEST_SKIP() << "python3-jsonschema is missing (scripts/setup.sh installs it)";
    }
    EXPECT_EQ(valid, 0) << run.out.front() << "\n...\n" << run.out.back();
    const QJsonObject verdict = Object(run.out.back());
    EXPECT_EQ(Text(verdict, "outcome"), outcome) << run.out.back();
    EXPECT_EQ(Text(verdict, "reason"), reason) << run.out.back();
    EXPECT_EQ(verdict["boot_loader"].toBool(), boot_loader) << run.out.back();
    // Its message is the closing line on stderr, which is unchanged by --json.
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ("zanflash-cli: " + Text(verdict, "message"), err.back());
  }

  // The same run without --json prints on stdout exactly the texts of the log objects.
  void ExpectSameLogAsPlain(const std::string& release, const CliRun& json,
                            const std::vector<std::string>& arguments) {
    std::vector<std::string> plain_arguments;
    for (const std::string& argument : arguments) {
      if (argument != "--json") {
        plain_arguments.push_back(argument);
      }
    }
    const CliRun plain = RunCli(release, plain_arguments);
    EXPECT_EQ(plain.exit_status, json.exit_status);
    EXPECT_EQ(LogTexts(json.out), plain.out);
  }
};

TEST_F(JsonRunTest, Flashed) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--json"});
  ExpectVerdict(run, 0, "flashed", "none");
  // The first object is the start of schema 1; the image carries what the boot loader said and
  // the SHA-256 of what was sent.
  const QJsonObject start = Object(run.out.front());
  EXPECT_EQ(Text(start, "type"), "start");
  EXPECT_EQ(start["schema"].toInt(), 1);
  EXPECT_EQ(Text(start["release"].toObject(), "path"), release);
  const QJsonObject image = Object(run.out.back())["images"].toArray()[0].toObject();
  EXPECT_EQ(Text(image, "answer"), "Program was successful");
  EXPECT_EQ(Text(image, "model"), "ZQ3M56");
  EXPECT_EQ(Text(image, "sha256").size(), 64u);
  EXPECT_EQ(Object(run.out.back())["row"].toInt(), 2);
  EXPECT_EQ(Text(Object(run.out.back()), "device"), ComPath(2));
  ExpectSameLogAsPlain(release, run, {"--flash", "--json"});
  StopSims();
}

TEST_F(JsonRunTest, OneRunPerOutcome) {
  struct Case {
    const char* what;
    ReleaseSpec release;
    std::vector<std::string> sim;  // COM2's simulator, none when empty and not `simulate`
    bool simulate;
    std::vector<std::string> arguments;
    int exit_status;
    const char* outcome;
    const char* reason;
    bool boot_loader;
  };
  ReleaseSpec big;
  big.main = Image::kBig;
  ReleaseSpec other_country;
  other_country.countries = {5};
  const Case cases[] = {
      {"rx-timeout",
       ReleaseSpec{},
       {"--verdict", "rx-timeout"},
       true,
       {"--flash"},
       1,
       "failed",
       "boot-loader-said",
       false},
      {"unplugged mid-upload",
       big,
       {"--unplug-after", "2000"},
       true,
       {"--flash"},
       1,
       "failed",
       "unplugged",
       true},
      {"another product",
       ReleaseSpec{},
       {"--ati3", "QX 33.6 Voice"},
       true,
       {"--flash"},
       2,
       "no-modem",
       "none",
       false},
      {"another product, its device alone",
       ReleaseSpec{},
       {"--ati3", "QX 33.6 Voice"},
       true,
       {"--flash", "--port", "@2"},
       2,
       "no-modem",
       "other-product",
       false},
      {"incompatible country",
       other_country,
       {},
       true,
       {"--flash"},
       3,
       "incompatible",
       "country",
       false},
      {"not needed",
       ReleaseSpec{},
       {"--model", "ZQ3M57"},
       true,
       {"--flash"},
       5,
       "not-needed",
       "boot-loader-said",
       false},
      {"no modem anywhere", ReleaseSpec{}, {}, false, {"--flash"}, 2, "no-modem", "none", false},
      {"no such device, the one asked for",
       ReleaseSpec{},
       {},
       false,
       {"--flash", "--port", "@2"},
       2,
       "no-modem",
       "no-device",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string release = Workshop::Get().Release(c.release);
    if (c.simulate) {
      StartSim(2, c.sim);
    }
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "@2") {
        argument = ComPath(2);
      }
    }
    arguments.emplace_back("--json");
    const CliRun run = RunCli(release, arguments);
    StopSims();
    ExpectVerdict(run, c.exit_status, c.outcome, c.reason, c.boot_loader);
  }
}

// Another program holds the one device asked for: busy, and the closing line says so.
TEST_F(JsonRunTest, Busy) {
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  QProcess holder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_COM1", QString::fromStdString(ComPath(2)));
  holder.setProcessEnvironment(env);
  holder.start(QString::fromUtf8(ZAN_PORT_HOLDER), {});
  ASSERT_TRUE(holder.waitForStarted());
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  ASSERT_EQ(holder.readLine().trimmed().toStdString(), "open");
  const CliRun run = RunCli(release, {"--flash", "--port", ComPath(2), "--json"});
  holder.closeWriteChannel();
  holder.waitForFinished(5000);
  StopSims();
  ExpectVerdict(run, 2, "no-modem", "busy");
  EXPECT_NE(run.err.find("busy: held by another program"), std::string::npos) << run.err;
}

// A user who may not open the device: the verdict says so, with the device's owner and group.
TEST_F(JsonRunTest, NoPermission) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root to run the program as an unprivileged user";
  }
  const std::string release = Workshop::Get().Release(ReleaseSpec{});
  StartSim(2);
  // A folder of the unprivileged user's own, with a copy of the release it may read.
  char folder_name[] = "/tmp/zan-nobody-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_name), nullptr);
  const std::string folder = folder_name;
  const std::string copy = folder + "/release";
  std::ofstream(copy, std::ios::binary) << ReadWholeFile(release);
  ::chmod(copy.c_str(), 0755);
  for (const std::string& sub : {std::string(), std::string("/drive"), std::string("/state")}) {
    ::mkdir((folder + sub).c_str(), 0700);
    ASSERT_EQ(::chown((folder + sub).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_DRIVE_C", QString::fromStdString(folder + "/drive"));
  env.insert("XDG_STATE_HOME", QString::fromStdString(folder + "/state"));
  env.insert("ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null");
  env.insert("HOME", QString::fromStdString(folder));
  env.remove("XDG_RUNTIME_DIR");
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(QString::fromStdString(folder));
  // The device itself: the test's folder is closed to that user.
  char* real = ::realpath(ComPath(2).c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string device = real;
  std::free(real);
  run.start("/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(copy),
             "--flash", "--port", QString::fromStdString(device), "--json"});
  ASSERT_TRUE(run.waitForFinished(60000));
  StopSims();
  CliRun result;
  result.finished = true;
  result.exit_status = run.exitCode();
  result.out = Lines(run.readAllStandardOutput().toStdString());
  result.err = run.readAllStandardError().toStdString();
  std::system(("rm -rf -- '" + folder + "'").c_str());
  ExpectVerdict(result, 2, "no-modem", "permission");
  // The pseudo-terminal's owner is root; its group is the machine's terminal group.
  EXPECT_NE(Lines(result.err).back().find("no permission to open it (owner root, group "),
            std::string::npos)
      << result.err;
}

// SIGINT during the upload: the stream ends with the interrupt and the verdict, exit 130, the
// modem left in its boot loader.
TEST_F(JsonRunTest, SigintDuringTheUpload) {
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string release = Workshop::Get().Release(big);
  StartSim(2, {"--baud", "115200"});
  ExportEnvironment();
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_TEST_SERIAL_DEVICES", "/dev/null");
  run.setProcessEnvironment(env);
  run.setWorkingDirectory(QString::fromStdString(WorkingFolder()));
  run.start(ZAN_FLASH_CLI, {"--build", QString::fromStdString(release), "--flash", "--json"});
  ASSERT_TRUE(run.waitForStarted());
  QElapsedTimer clock;
  clock.start();
  while (TranscriptTime(2, "boot AT{A}") < 0 && clock.elapsed() < 30000) {
    QThread::msleep(20);
  }
  QThread::msleep(1500);
  ASSERT_EQ(::kill(static_cast<pid_t>(run.processId()), SIGINT), 0);
  ASSERT_TRUE(run.waitForFinished(10000));
  StopSims();
  CliRun result;
  result.finished = true;
  result.exit_status = run.exitCode();
  result.out = Lines(run.readAllStandardOutput().toStdString());
  result.err = run.readAllStandardError().toStdString();
  // The interrupt's own words come after the verdict on stderr: its last line is theirs.
  ASSERT_GE(result.out.size(), 2u);
  EXPECT_EQ(Text(Object(result.out[result.out.size() - 2]), "type"), "interrupt");
  EXPECT_EQ(Text(Object(result.out[result.out.size() - 2]), "signal"), "SIGINT");
  const int valid = Validate(result.out, 130, DriveC() + "/..");
  if (valid == 77) {
    GTEST_SKIP() << "python3-jsonschema is missing (scripts/setup.sh installs it)";
  }
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(result.exit_status, 130) << result.err;
  const QJsonObject verdict = Object(result.out.back());
  EXPECT_EQ(Text(verdict, "outcome"), "interrupted");
  EXPECT_EQ(Text(verdict, "reason"), "signal");
  EXPECT_TRUE(verdict["boot_loader"].toBool());
  EXPECT_EQ(Text(verdict, "message"),
            "COM2 (" + ComPath(2) +
                "): interrupted by SIGINT; the modem was left in its boot loader: run the flash "
                "again to give it its code");
}

// A German release: its log objects hold the German lines, exactly as its plain run prints them.
TEST_F(JsonRunTest, AGermanReleaseLogsTheSameTexts) {
  ReleaseSpec german;
  german.language = "de";
  const std::string release = Workshop::Get().Release(german);
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--json"});
  ExpectVerdict(run, 0, "flashed", "none");
  EXPECT_EQ(Text(Object(run.out.front())["release"].toObject(), "language"), "de");
  const std::vector<std::string> texts = LogTexts(run.out);
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.front().find("initialisiert"), std::string::npos) << texts.front();
  ExpectSameLogAsPlain(release, run, {"--flash", "--json"});
  StopSims();
}

}  // namespace
}  // namespace zan::test
