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

// The live line of a run's upload: percent, bytes, rate and time left.
TEST(BenchProgress, LiveText) {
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
