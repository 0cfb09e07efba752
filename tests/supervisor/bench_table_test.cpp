// The bench's judgement of its runs: outcomes from exit statuses and event logs, the bench's
// exit status, the runs' progress reports as the terminal front end writes them, the table, and
// the list of devices.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "payload/catalogue.h"
#include "platform/file.h"
#include "supervisor/bench_supervisor.h"
#include "supervisor/bench_table.h"
#include "terminal/terminal_front_end.h"

namespace zan {
namespace {

using O = BenchOutcome;

BenchLogFacts Facts(const std::vector<std::string>& lines, int language = 1) {
  BenchLogFacts facts(language);
  for (const std::string& line : lines) {
    facts.Take(line);
  }
  return facts;
}

const std::vector<std::string> kUpToDateLog{
    "ZAN 56K q3 flash utility initialized...",
    "Device present on COM1.",
    "Press the FLASH! button to begin flashing the currently selected modem.",
    "Flash data integrity check passed..  (2)",
    "Entering FLASH mode on COM1.",
    "Modem does not need flash update #1..  (2)",
    "Complete."};
const std::vector<std::string> kRefusedLog{
    "ZAN 56K q3 flash utility initialized...",
    "Device present on COM1.",
    "Press the FLASH! button to begin flashing the currently selected modem.",
    "Flash data integrity check passed..  (2)",
    "Entering FLASH mode on COM1.",
    "Modem needs flash update #1..  (2)",
    "Programming FLASHROM on COM1.",
    "Flash file upload sent successfully.",
    "Flash programming was not successful.",
    "Modem responded correctly -- starting modem code.",
    "Resetting modem...",
    "Complete."};

TEST(BenchOutcome, FromExitStatusAndLog) {
  struct Case {
    std::optional<int> status;
    int signal;
    O outcome;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {0, 0, O::kFlashed, {}},
      {1, 0, O::kFailed, kRefusedLog},
      // Before the status of its own, "not needed" with nothing programmed ended in 1.
      {1, 0, O::kUpToDate, kUpToDateLog},
      {5, 0, O::kUpToDate, kUpToDateLog},
      {2, 0, O::kNoModem, {}},
      {3, 0, O::kIncompatible, {}},
      {4, 0, O::kError, {}},
      {130, 0, O::kStopped, {}},
      {143, 0, O::kStopped, {}},
      {129, 0, O::kStopped, {}},
      {7, 0, O::kError, {}},
      {std::nullopt, 15, O::kStopped, {}},
      {std::nullopt, 2, O::kStopped, {}},
      {std::nullopt, 11, O::kError, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf(c.status, c.signal, Facts(c.log)), c.outcome)
        << "status " << c.status.value_or(-1) << " signal " << c.signal;
  }
}

// A boot phase that was not needed hands over to the main code; what the main phase logged
// before "not needed" makes it a failure all the same.
TEST(BenchOutcome, UpToDateOnlyWhenNothingWasProgrammed) {
  std::vector<std::string> boot_then_main{"Modem needs flash update #1..  (1)",
                                          "Programming FLASHROM on COM1.",
                                          "Modem does not need flash update #1..  (2)"};
  EXPECT_EQ(OutcomeOf(1, 0, Facts(boot_then_main)), O::kFailed);
  EXPECT_EQ(OutcomeOf(1, 0, Facts({"Modem does not need flash update #1..  (1)"})), O::kFailed);
  // The texts are those of the release's language.
  const std::string german =
      Win1252ToUtf8(CatalogueText(CatalogueRow::kNoUpdateNeeded, 2)) + ".  (2)";
  EXPECT_EQ(OutcomeOf(1, 0, Facts({german}, 2)), O::kUpToDate);
  EXPECT_EQ(OutcomeOf(1, 0, Facts({german}, 1)), O::kFailed);
}

TEST(BenchOutcome, BootLoaderFollowsTheLog) {
  EXPECT_FALSE(Facts({"Device present on COM1."}).InBootLoader());
  EXPECT_TRUE(
      Facts({"Entering FLASH mode on COM1.", "Programming FLASHROM on COM1."}).InBootLoader());
  EXPECT_FALSE(Facts({"Entering FLASH mode on COM1.", "Flash file upload sent successfully.",
                      "Modem responded correctly -- starting modem code."})
                   .InBootLoader());
  // The boot phase's "not needed" sends the start command; the main phase enters again.
  EXPECT_FALSE(Facts({"Entering FLASH mode on COM1.", "Modem does not need flash update #1..  (1)"})
                   .InBootLoader());
  EXPECT_TRUE(Facts({"Entering FLASH mode on COM1.", "Modem does not need flash update #1..  (1)",
                     "Entering FLASH mode on COM1."})
                  .InBootLoader());
}

TEST(BenchExitStatus, OfTheWholeBench) {
  struct Case {
    std::vector<O> outcomes;
    int status;
  };
  const Case cases[] = {
      {{O::kFlashed, O::kUpToDate, O::kNoModem}, 0},
      {{O::kFlashed, O::kFailed, O::kUpToDate, O::kNoModem}, 1},
      {{O::kIncompatible, O::kError}, 1},
      {{O::kFlashed, O::kStopped}, 1},
      {{O::kNoModem, O::kNoModem}, 2},
      {{}, 2},
      {{O::kIncompatible, O::kNoModem, O::kIncompatible}, 3},
      // A refused modem is not hidden behind the others' success.
      {{O::kIncompatible, O::kFlashed}, 3},
  };
  for (const Case& c : cases) {
    std::string names;
    for (const O outcome : c.outcomes) {
      names += OutcomeWord(outcome, 1) + ", ";
    }
    EXPECT_EQ(BenchExitStatus(c.outcomes), c.status) << names;
  }
}

// The bench reads what the terminal front end writes off a terminal.
TEST(BenchProgress, ReadsTheFrontEndsReports) {
  for (const auto& [done, total] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 438049}, {162000, 438049}, {438049, 438049}}) {
    const std::string line = "upload " + TerminalFrontEnd::ProgressText(done, total, 2.5);
    const std::optional<BenchProgress> progress = ParseProgressLine(line);
    ASSERT_TRUE(progress) << line;
    EXPECT_EQ(progress->done, done);
    EXPECT_EQ(progress->total, total);
  }
  for (const char* line :
       {"COM1  ZAN 56K q3 modem found.  [x] selected", "upload", "upload 5%",
        "upload 5% [#] 12/ bytes", "upload 5% [#] 20/10 bytes",
        "zanflash-cli: upload 5% [#] 1/10 bytes", "upload 5% [#] 99999999999999999999/1 bytes"}) {
    EXPECT_FALSE(ParseProgressLine(line)) << line;
  }
  EXPECT_EQ(BenchProgressText({115200, 230400}, 10.0),
            "50%  115200/230400 bytes  11520 B/s  0:10 left");
}

TEST(BenchTable, ColumnsLineUpInEveryLanguage) {
  const std::vector<BenchRow> rows{
      {"COM1", "ZAN 56K q3 Modem gefunden.", O::kFlashed, 438049, 53.4},
      {"ttyUSB10", "Kein Ger\xC3\xA4t.", O::kNoModem, std::nullopt, 3.0},
  };
  const std::string table = FormatBenchTable(rows, 2);
  EXPECT_EQ(table,
            "Ger\xC3\xA4t     gefundenes Produkt          Ergebnis     Bytes  Zeit\n"
            "COM1      ZAN 56K q3 Modem gefunden.  geflasht    438049  0:53\n"
            "ttyUSB10  Kein Ger\xC3\xA4t.                 kein Modem       -  0:03\n");
  EXPECT_EQ(FormatBenchTable({}, 9), "device  product found  outcome  bytes  time\n");
}

TEST(BenchDevices, NamedOnceEach) {
  // Devices that do not exist are told apart by their names.
  const std::string a = "/nonexistent-bench/a/ttyUSB0";
  const std::string b = "/nonexistent-bench/b/ttyUSB0";
  ::setenv("ZANFLASH_COM2", a.c_str(), 1);
  const std::vector<BenchDevice> devices = BenchDevices({a, b, "2", a, b + "/../ttyUSB0"});
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].row, "ttyUSB0");
  EXPECT_EQ(devices[0].path, a);
  EXPECT_EQ(devices[1].row, "ttyUSB0#2");
  EXPECT_EQ(devices[1].path, b);

  // Without any, COM1 to COM4 as the mapping gives them (a relative device made absolute for the
  // run's own folder), then every other device the discovery finds, not only four; a device a
  // row already names comes once.
  ::setenv("ZANFLASH_COM3", "dev/three", 1);
  char list[] = "/tmp/zan-bench-devices-XXXXXX";
  const int fd = ::mkstemp(list);
  ASSERT_GE(fd, 0);
  const std::string fed =
      "device=/dev/ttyUSB5\tusb=1\n"
      "device=" +
      a +
      "\tusb=1\n"
      "device=/dev/ttyACM0\tusb=1\n"
      "device=/dev/ttyUSB6\tusb=1\n"
      "device=/dev/ttyS9\tdriver=1\ttype=0\n";
  ASSERT_EQ(::write(fd, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
  ::close(fd);
  ::setenv("ZANFLASH_TEST_SERIAL_DEVICES", list, 1);
  const std::vector<BenchDevice> mapping = BenchDevices({});
  ::unlink(list);
  ::unsetenv("ZANFLASH_TEST_SERIAL_DEVICES");
  std::vector<std::string> rows;
  for (const BenchDevice& device : mapping) {
    rows.push_back(device.row + "=" + device.path);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"COM1=/dev/ttyACM0", "COM2=" + a,
                                            "COM3=" + platform::CurrentDirectory() + "/dev/three",
                                            "COM4=/dev/ttyUSB5", "ttyUSB6=/dev/ttyUSB6"}))
      << "ttyS9 has no UART behind it; a, named by COM2, is not offered again";
  ::unsetenv("ZANFLASH_COM2");
  ::unsetenv("ZANFLASH_COM3");
}

}  // namespace
}  // namespace zan
