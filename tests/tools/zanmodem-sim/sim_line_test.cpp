// The simulated line: its byte rate and the flash-write holds, measured over whole uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/tools/zanmodem-sim/sim_harness.h"

namespace zan::simtest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Uploads text into the boot loader and returns the seconds from the first byte sent to
// the verdict received.
double TimedUpload(const std::vector<std::string>& options, const std::string& text) {
  TempDir dir;
  const std::string link = dir / "COM1";
  std::vector<std::string> all = {"--no-echo", "--start", "boot"};
  all.insert(all.end(), options.begin(), options.end());
  SimProcess sim(link, all);
  EXPECT_TRUE(sim.ready());
  Port port(link);
  EXPECT_TRUE(port.Write("AT{A}\r"));
  EXPECT_EQ(port.ReadUntil("Prog HEX\r\n", milliseconds(2000)), "\r\nProg HEX\r\n");
  const auto start = Clock::now();
  EXPECT_TRUE(port.Write(text));
  const std::string verdict = port.ReadUntil("Boot>", milliseconds(60000));
  const auto end = Clock::now();
  EXPECT_EQ(verdict, "\r\nProgram was successful\r\nBoot>");
  return std::chrono::duration<double>(end - start).count();
}

TEST(SimLineTest, Baud115200CarriesAbout11520BytesPerSecond) {
  const std::string image = MakeHexImage(100 * 1024);
  const double seconds = TimedUpload({"--baud", "115200"}, image);
  const double rate = static_cast<double>(image.size()) / seconds;
  RecordProperty("bytes_per_second", std::to_string(static_cast<int>(rate)));
  EXPECT_GT(rate, 10900.0);
  EXPECT_LT(rate, 11800.0);
}

TEST(SimLineTest, LowerBaudIsSlowerInProportion) {
  const std::string image = MakeHexImage(2000);
  const double seconds = TimedUpload({"--baud", "9600"}, image);
  const double rate = static_cast<double>(image.size()) / seconds;
  EXPECT_GT(rate, 900.0);
  EXPECT_LT(rate, 985.0);
}

TEST(SimLineTest, BaudZeroTakesBytesAsFastAsTheyCome) {
  const std::string image = MakeHexImage(100 * 1024);
  const double seconds = TimedUpload({"--baud", "0"}, image);
  EXPECT_GT(static_cast<double>(image.size()) / seconds, 50000.0);
}

TEST(SimLineTest, WriteStallHoldsTheLineAfterEveryRecord) {
  const std::string image = MakeHexImage(1500);  // 20 records and the end record
  const auto records = std::count(image.begin(), image.end(), ':');
  ASSERT_GE(records, 15);
  const double seconds = TimedUpload({"--write-stall-ms", "40"}, image);
  // Every record but the last is followed by a hold before the next one is read.
  EXPECT_GE(seconds, 0.040 * static_cast<double>(records - 1));
  EXPECT_LT(seconds, 0.040 * static_cast<double>(records) + 3.0);
}

TEST(SimLineTest, SenderMeetsBackPressure) {
  // With the modem writing its flash after each record, the tty fills and a non-blocking
  // sender is told to wait, as a sender behind a lowered CTS would be.
  TempDir dir;
  const std::string link = dir / "COM1";
  SimProcess sim(link, {"--no-echo", "--start", "boot", "--write-stall-ms", "200"});
  ASSERT_TRUE(sim.ready());
  Port port(link);
  ASSERT_TRUE(port.Write("AT{A}\r"));
  port.ReadUntil("Prog HEX\r\n", milliseconds(2000));
  const std::string image = MakeHexImage(512 * 1024);
  const std::size_t taken = port.WriteWithoutBlocking(image);
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, image.size());
}

}  // namespace
}  // namespace zan::simtest
