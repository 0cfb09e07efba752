#include "modem/port_scan.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>

#include "payload/config.h"
#include "platform/com_port.h"
#include "tests/modem/support/sim_fixture.h"

namespace zan {
namespace {

using test::SimFixture;

// kNoDevice leaves the fixture's path pointing at nothing, kSilent puts a pseudo-terminal there
// from which the test sends nothing, and kHeldByAnother runs a working simulator whose port a
// second process opened first.
enum class Line { kSim, kNoDevice, kSilent, kHeldByAnother };

struct ScanCase {
  // Also becomes the suffix of the generated test name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  Line line;
  // Used for kSim and kHeldByAnother; the other two kinds start no simulator.
  std::vector<std::string> sim_options;
  const char* product;  // the configured ATI3Response
  // The complete log in order: an additional line fails the case just as a missing one does.
  std::vector<std::string> log;
  std::string row;
  // Flags of the probed port, 0 or 1. As one port is probed per case, matched is also the expected
  // ModemsFound and decides whether the box is ticked.
  int answered, matched, damaged;
  ProbeReason reason;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

class PortScanCases : public SimFixture, public testing::WithParamInterface<ScanCase> {};

TEST_P(PortScanCases, Probe) {
  const ScanCase& c = GetParam();
  host_.config.Published.ATI3Response = c.product;
  const int n = 2;
  test::PtyPeer silent;
  QProcess holder;
  switch (c.line) {
    case Line::kSim:
      StartSim(n, c.sim_options);
      break;
    case Line::kNoDevice:
      break;
    case Line::kSilent:
      setenv("ZANFLASH_COM2", silent.Link().c_str(), 1);
      break;
    case Line::kHeldByAnother: {
      StartSim(n, c.sim_options);
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("ZANFLASH_COM1", QString::fromStdString(ComPath(n)));
      holder.setProcessEnvironment(env);
      holder.start(QString::fromUtf8(ZAN_PORT_HOLDER), {});
      ASSERT_TRUE(holder.waitForReadyRead(5000));
      ASSERT_EQ(holder.readLine().trimmed().toStdString(), "open");
      break;
    }
  }

  ProbePort(host_, n);

  EXPECT_EQ(host_.log, c.log);
  EXPECT_EQ(host_.rows[n], c.row);
  EXPECT_EQ(host_.state.PortAnswered[n], c.answered);
  EXPECT_EQ(host_.state.ModelMatched[n], c.matched);
  EXPECT_EQ(host_.state.CodeDamaged[n], c.damaged);
  EXPECT_EQ(host_.state.ModemsFound, c.matched);
  EXPECT_EQ(host_.ticked, c.matched ? std::vector<int>{n} : std::vector<int>{});
  EXPECT_EQ(host_.reasons.Port[n], c.reason);
  // Every path leaves the port closed.
  EXPECT_FALSE(host_.port.Open());
  for (int other : {1, 3, 4}) {
    EXPECT_EQ(host_.state.PortAnswered[other] + host_.state.ModelMatched[other] +
                  host_.state.CodeDamaged[other],
              0);
  }
  if (c.line == Line::kHeldByAnother) {
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
  }
}

// The row texts wrap this name in catalogue entries: " modem found." follows it, and "Modem is not
// a " precedes it with a full stop at the end. An empty product therefore gives " modem found." or
// "Modem is not a .".
const char kProduct[] = "ZAN 56K q3";
const char kFound[] = "ZAN 56K q3 modem found.";
const char kNotA[] = "Modem is not a ZAN 56K q3.";
const char kPresent[] = "Device present on COM2.";
const char kFlashMode[] = "Modem is in flash mode... resetting COM2.";

// A port that cannot be opened logs nothing, while one that opens but stays silent logs "No device
// present on COM2."; their rows are equal and only the reason tells them apart further. Damaged
// code counts as a match without any product comparison: with an empty product an intact modem is
// refused with flags 0, 0, 0, yet a corrupt one in the boot loader gives 1, 1, 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, PortScanCases,
    testing::Values(
        ScanCase{"no_device_at_all",
                 Line::kNoDevice,
                 {},
                 kProduct,
                 {},
                 "No modem found.",
                 0,
                 0,
                 0,
                 ProbeReason::kNoSuchDevice},
        ScanCase{"held_by_another_program",
                 Line::kHeldByAnother,
                 {},
                 kProduct,
                 {},
                 "No modem found.",
                 0,
                 0,
                 0,
                 ProbeReason::kBusy},
        ScanCase{"nothing_attached",
                 Line::kSilent,
                 {},
                 kProduct,
                 {"No device present on COM2."},
                 "No modem found.",
                 0,
                 0,
                 0,
                 ProbeReason::kNothingAnswered},
        ScanCase{"identified",
                 Line::kSim,
                 {},
                 kProduct,
                 {kPresent},
                 kFound,
                 1,
                 1,
                 0,
                 ProbeReason::kNone},
        ScanCase{"identified_in_small_letters",
                 Line::kSim,
                 {"--lowercase"},
                 kProduct,
                 {kPresent},
                 kFound,
                 1,
                 1,
                 0,
                 ProbeReason::kNone},
        ScanCase{"not_identified",
                 Line::kSim,
                 {"--ati3", "OTHER 33K"},
                 kProduct,
                 {kPresent},
                 kNotA,
                 0,
                 0,
                 0,
                 ProbeReason::kNone},
        ScanCase{"empty_product_never_matches",
                 Line::kSim,
                 {},
                 "",
                 {kPresent},
                 "Modem is not a .",
                 0,
                 0,
                 0,
                 ProbeReason::kNone},
        ScanCase{"boot_loader_code_starts",
                 Line::kSim,
                 {"--start", "boot"},
                 kProduct,
                 {kFlashMode},
                 kFound,
                 1,
                 1,
                 0,
                 ProbeReason::kNone},
        ScanCase{"boot_loader_code_starts_not_identified",
                 Line::kSim,
                 {"--start", "boot", "--ati3", "OTHER 33K"},
                 kProduct,
                 {kFlashMode},
                 kNotA,
                 0,
                 0,
                 0,
                 ProbeReason::kNone},
        ScanCase{"boot_loader_code_corrupt",
                 Line::kSim,
                 {"--start", "boot", "--code", "corrupt"},
                 kProduct,
                 {kFlashMode, "Modem code is corrupt on COM"},
                 kFound,
                 1,
                 1,
                 1,
                 ProbeReason::kNone},
        ScanCase{"boot_loader_code_missing",
                 Line::kSim,
                 {"--start", "boot", "--code", "missing"},
                 kProduct,
                 {kFlashMode, "Modem code is missing on COM"},
                 kFound,
                 1,
                 1,
                 1,
                 ProbeReason::kNone},
        ScanCase{"empty_product_boot_prompt_counts",
                 Line::kSim,
                 {"--start", "boot", "--code", "corrupt"},
                 "",
                 {kFlashMode, "Modem code is corrupt on COM"},
                 " modem found.",
                 1,
                 1,
                 1,
                 ProbeReason::kNone},
        // The modem vanishes after "AT\r" and two bytes of "ATI3\r": flags set so far stay.
        ScanCase{"gone_during_identification",
                 Line::kSim,
                 {"--unplug-after", "5"},
                 kProduct,
                 {kPresent},
                 "No modem found.",
                 1,
                 0,
                 0,
                 ProbeReason::kPortFailed},
        ScanCase{"boot_loader_no_answer_to_start",
                 Line::kSim,
                 {"--start", "boot", "--silent-on", "ATGM"},
                 kProduct,
                 {kFlashMode},
                 "",
                 0,
                 0,
                 0,
                 ProbeReason::kNoStartAnswer}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

class PortScanTest : public SimFixture {};

// The middle figures are 36 x 55 + 1 = 1981 and 37 x 55 = 2035, as a wait counted in 55 ms ticks
// may run up to one tick longer. The sums are 2381 and 2435 ms, and EXPECT_LASTED adds 600 to the
// upper one.
TEST_F(PortScanTest, NothingAttachedGivesUpAfter36Ticks) {
  test::PtyPeer silent;
  setenv("ZANFLASH_COM1", silent.Link().c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  ProbePort(host_, 1);
  // 300 ms, then 36 ticks for "AT\r", then 100 ms.
  EXPECT_LASTED(MillisecondsSince(start), 300 + 1981 + 100, 300 + 2035 + 100);
  // A single entry shows that the probe neither repeats "AT\r" nor goes on to ATI3 after the
  // time-out.
  EXPECT_EQ(silent.Commands(), std::vector<std::string>{"AT\r"});
}

// Same arithmetic with 72 ticks: 72 x 55 + 1 = 3961 and 73 x 55 = 4015. The 200 found only in the
// upper bound leaves room for the prompt to arrive.
TEST_F(PortScanTest, ABootLoaderSilentOnTheStartRequestIsGivenUpAfter72Ticks) {
  test::SimModem& sim = StartSim(1, {"--start", "boot", "--silent-on", "ATGM"});
  const auto start = std::chrono::steady_clock::now();
  ProbePort(host_, 1);
  // 300 ms, the prompt, 100 ms, 72 ticks for "ATGM\r", then 100 ms; ATI3 is not asked.
  EXPECT_LASTED(MillisecondsSince(start), 300 + 100 + 3961 + 100, 300 + 100 + 4015 + 100 + 200);
  EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"boot AT", "boot ATGM"}));
}

TEST_F(PortScanTest, TwoMatchingModemsAreBothCountedAndTicked) {
  StartSim(1, {});
  StartSim(3, {"--start", "boot", "--code", "missing"});
  for (int n = 1; n <= 4; ++n) {
    ProbePort(host_, n);
  }
  EXPECT_EQ(host_.state.ModemsFound, 2);
  EXPECT_EQ(host_.ticked, (std::vector<int>{1, 3}));
  EXPECT_EQ(host_.rows[2], "No modem found.");
  EXPECT_EQ(host_.rows[4], "No modem found.");
  EXPECT_EQ(host_.log, (std::vector<std::string>{"Device present on COM1.",
                                                 "Modem is in flash mode... resetting COM3.",
                                                 "Modem code is missing on COM"}));
}

}  // namespace
}  // namespace zan
