// The port scan and the flash-mode steps on a scripted far side: the branches that whole runs
// against the simulator reach only slowly or not at all (a device failing in the middle of a
// step, answers that come late, answers that never come).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/flash_steps.h"
#include "modem/port_scan.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "tests/modem/support/fake_host.h"
#include "tests/modem/support/scripted_port.h"

namespace zan {
namespace {

using test::ScriptedPort;
using Kind = ScriptedPort::Kind;
using Reply = ScriptedPort::Reply;
using Host = test::BasicFakeHost<ScriptedPort>;

constexpr char kProduct[] = "ZAN 56K q3";

class ScriptedStepsTest : public testing::Test {
 protected:
  void SetUp() override { host_.config = Release(); }
  // The configuration of a release for the product, country 0 and the main model ZQ3M56.
  static RunConfig Release() {
    RunConfig config;
    config.TrailerConfig.ATI3Response = kProduct;
    config.TrailerConfig.Countries[0] = true;
    config.Published.ATI3Response = kProduct;
    config.Published.MainModel = "ZQ3M56";
    return config;
  }
  void TearDown() override {
    // Every wait releases the trigger holds it took, whatever ended it.
    EXPECT_EQ(host_.port.Holds(), 0);
  }

  ScriptedPort& Port() { return host_.port; }

  Host host_;
};

struct ProbeCase {
  const char* name;
  std::vector<std::pair<std::string, Reply>> script;
  std::optional<Kind> refuse_open;
  std::vector<std::string> commands;
  std::vector<std::string> log;
  std::string row;
  int answered, matched, damaged;
  ProbeReason reason;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name;
}

class ScriptedProbe : public ScriptedStepsTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ScriptedProbe, Probe) {
  const ProbeCase& c = GetParam();
  for (const auto& [command, reply] : c.script) {
    Port().On(command, reply);
  }
  if (c.refuse_open) {
    Port().RefuseOpen(*c.refuse_open);
  }
  const int n = 3;
  ProbePort(host_, n);
  EXPECT_EQ(Port().Commands(), c.commands);
  EXPECT_EQ(host_.log, c.log);
  EXPECT_EQ(host_.rows[n], c.row);
  EXPECT_EQ(host_.state.PortAnswered[n], c.answered);
  EXPECT_EQ(host_.state.ModelMatched[n], c.matched);
  EXPECT_EQ(host_.state.CodeDamaged[n], c.damaged);
  EXPECT_EQ(host_.state.ModemsFound, c.matched);
  EXPECT_EQ(host_.reasons.Port[n], c.reason);
  EXPECT_FALSE(Port().Open());
}

const std::string kNoModem = "No modem found.";
const std::string kFound = std::string(kProduct) + " modem found.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptedProbe,
    testing::Values(
        ProbeCase{"answers_late_but_in_time",
                  {{"AT", {"\r\nOK\r\n", 1200, {}}}, {"ATI3", {kProduct, 1500, {}}}},
                  {},
                  {"AT", "ATI3"},
                  {"Device present on COM3."},
                  kFound,
                  1,
                  1,
                  0,
                  ProbeReason::kNone},
        ProbeCase{"answers_after_the_time_out",
                  {{"AT", {"\r\nOK\r\n", 2600, {}}}},
                  {},
                  {"AT"},
                  {"No device present on COM3."},
                  kNoModem,
                  0,
                  0,
                  0,
                  ProbeReason::kNothingAnswered},
        ProbeCase{"ati3_unanswered",
                  {{"AT", {"OK", 0, {}}}},
                  {},
                  {"AT", "ATI3"},
                  {"Device present on COM3."},
                  "Modem is not a ZAN 56K q3.",
                  0,
                  0,
                  0,
                  ProbeReason::kNone},
        ProbeCase{"busy_at_open", {}, Kind::kBusy, {}, {}, kNoModem, 0, 0, 0, ProbeReason::kBusy},
        ProbeCase{"permission_denied_at_open",
                  {},
                  Kind::kPermissionDenied,
                  {},
                  {},
                  kNoModem,
                  0,
                  0,
                  0,
                  ProbeReason::kPermissionDenied},
        ProbeCase{"device_fails_during_at",
                  {{"AT", {"", 300, Kind::kGone}}},
                  {},
                  {"AT"},
                  {},
                  kNoModem,
                  0,
                  0,
                  0,
                  ProbeReason::kPortFailed},
        ProbeCase{"device_fails_during_ati3",
                  {{"AT", {"OK", 0, {}}}, {"ATI3", {"", 300, Kind::kGone}}},
                  {},
                  {"AT", "ATI3"},
                  {"Device present on COM3."},
                  kNoModem,
                  1,
                  0,
                  0,
                  ProbeReason::kPortFailed},
        ProbeCase{"device_fails_during_the_start_request",
                  {{"AT", {"Boot>", 0, {}}}, {"ATGM", {"", 300, Kind::kGone}}},
                  {},
                  {"AT", "ATGM"},
                  {"Modem is in flash mode... resetting COM3."},
                  kNoModem,
                  0,
                  0,
                  0,
                  ProbeReason::kPortFailed},
        ProbeCase{
            "boot_loader_reports_corrupt_code_late",
            {{"AT", {"Boot>", 0, {}}}, {"ATGM", {"Corrupt", 2500, {}}}, {"ATI3", {"Boot>", 0, {}}}},
            {},
            {"AT", "ATGM", "ATI3"},
            {"Modem is in flash mode... resetting COM3.", "Modem code is corrupt on COM"},
            kFound,
            1,
            1,
            1,
            ProbeReason::kNone}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// The flash steps on the selected port, each with its answer late, missing, or the device
// failing while the step waits.
TEST_F(ScriptedStepsTest, EnterBootLoaderOnALateSilentOrFailingModem) {
  struct Case {
    const char* name;
    Reply reply;
    std::optional<Kind> refuse_open;
    bool entered;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"late prompt", {"Boot>", 1500, {}}, {}, true, {"Entering FLASH mode on COM2."}},
      {"silent", {"", 0, {}}, {}, false, {"Modem does not support FLASH capability."}},
      {"refused", {"ERROR", 0, {}}, {}, false, {"Modem does not support FLASH capability."}},
      {"busy", {"Boot>", 0, {}}, Kind::kBusy, false, {"Could not open COM port -- aborting."}},
      {"fails while waiting",
       {"", 300, Kind::kGone},
       {},
       false,
       {"Could not open COM port -- aborting."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.config = Release();
    host.state.SelectedPort = 2;
    host.port.On("ATGBOOT5", c.reply);
    if (c.refuse_open) {
      host.port.RefuseOpen(*c.refuse_open);
    }
    EXPECT_EQ(EnterBootLoader(host), c.entered);
    EXPECT_EQ(host.log, c.log);
    EXPECT_EQ(host.port.Open(), c.entered);
    host.port.SetOpen(false);
    EXPECT_EQ(host.port.Holds(), 0);
  }
}

// Steps without an error guard of their own let the device's failure through to the
// sequencer, which ends the run in its final step.
TEST_F(ScriptedStepsTest, AFailureDuringAnUnguardedStepReachesTheCaller) {
  struct Case {
    const char* name;
    const char* command;
    void (*step)(ModemHost&);
  };
  const Case cases[] = {
      {"country check", "ATY14", [](ModemHost& host) { CheckModemCountry(host); }},
      {"model check", "ATI0", [](ModemHost& host) { CheckUpdateNeeded(host, 2); }},
      {"hex programming", "AT{A}", [](ModemHost& host) { StartHexProgramming(host); }},
      {"start of the modem code", "ATGM", [](ModemHost& host) { StartModemCode(host); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.config = Release();
    host.state.SelectedPort = 1;
    host.port.On(c.command, {"", 200, Kind::kGone});
    host.port.SetOpen(true);
    EXPECT_THROW(c.step(host), platform::ComPortError);
    EXPECT_FALSE(host.port.Open());
    EXPECT_EQ(host.port.Commands(), std::vector<std::string>{c.command});
    EXPECT_EQ(host.port.Holds(), 0);
  }
}

TEST_F(ScriptedStepsTest, HexProgrammingUnansweredGivesThePortUp) {
  host_.state.SelectedPort = 4;
  Port().SetOpen(true);
  Port().On("AT{A}", {"Prog HEX", 2600, {}});  // after the 36 ticks
  EXPECT_FALSE(StartHexProgramming(host_));
  EXPECT_EQ(host_.log, std::vector<std::string>{"Modem not responding -- aborting."});
  EXPECT_EQ(host_.rows[4], kNoModem);
  EXPECT_FALSE(Port().Open());
}

TEST_F(ScriptedStepsTest, TheStartRequestsAnswerDecidesWhetherTheBootLoaderAnswered) {
  struct Case {
    Reply reply;
    int answer;
    int answered;
    const char* line;
  };
  const Case cases[] = {
      {{"OK", 0, {}}, 1, 0, "Modem is in command mode..."},
      {{"Starting", 3000, {}}, 2, 1, "Modem responded correctly -- starting modem code."},
      {{"Corrupt", 0, {}}, 3, 1, "Modem code is corrupt."},
      {{"", 0, {}}, 0, 0, "Modem is not responding..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Host host;
    host.config = Release();
    host.state.BootLoaderAnswered = 7;
    host.port.On("ATGM", c.reply);
    EXPECT_EQ(StartModemCode(host), c.answer);
    EXPECT_EQ(host.state.BootLoaderAnswered, c.answered);
    EXPECT_EQ(host.log, std::vector<std::string>{c.line});
    EXPECT_EQ(host.port.Holds(), 0);
  }
}

}  // namespace
}  // namespace zan
