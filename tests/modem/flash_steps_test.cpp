/*
 * Runs the steps of a modem update one by one against a simulated modem on COM1. A test starts a
 * simulator with options that choose its mode, model, country or faults, calls a step on host_,
 * then compares the log, the commands the simulator saw, the state flags and whether the port
 * stayed open. Many tests also pin the duration, because the pauses and time-outs belong to the
 * behaviour. A wait of T ticks lasts 55*T+1 to 55*T+55 ms, which is where bounds such as 1981 and
 * 2035 (T = 36) come from.
 */
#include "modem/flash_steps.h"

#include <gtest/gtest.h>

#include <functional>

#include "payload/config.h"
#include "platform/com_port.h"
#include "tests/modem/support/sim_fixture.h"

namespace zan {
namespace {

using platform::ComPortError;
using std::chrono::steady_clock;
using test::SimFixture;
using Lines = std::vector<std::string>;

// Selects COM1 to fit the simulators, which are all started on port 1, and keeps the start of the
// last timed step so that single log lines can be placed in time.
class FlashStepsTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    host_.state.SelectedPort = 1;
  }
  // Runs a step and returns how long it took, in milliseconds.
  long long Timed(const std::function<void()>& step) {
    start_ = steady_clock::now();
    step();
    // start_ is a member rather than a local because LoggedAt measures from it after the step has
    // returned.
    return MillisecondsSince(start_);
  }
  // When log line i came, in milliseconds after the last Timed step began.
  long long LoggedAt(std::size_t i) const {
    // at() throws if the line was never logged, so a missing line fails the test instead of
    // reading past the end.
    return std::chrono::duration_cast<std::chrono::milliseconds>(host_.log_times.at(i) - start_)
        .count();
  }

  steady_clock::time_point start_;
};

// --- CheckModemCountry ------------------------------------------------------------------------

struct CountryCase {
  const char* name;
  std::vector<int> accepted;
  std::vector<std::string> sim_options;
  int mismatch;
  int asked;  // how many "ATY14\r" the modem received
};

// GoogleTest finds this by its argument type and prints the case name in messages; without it the
// struct would appear as raw bytes.
void PrintTo(const CountryCase& c, std::ostream* os) {
  *os << c.name;
}

class CountryCases : public FlashStepsTest, public testing::WithParamInterface<CountryCase> {};

TEST_P(CountryCases, Check) {
  const CountryCase& c = GetParam();
  // Clears the accepted countries first, so that a case holds exactly the indexes it lists and
  // nothing from the default configuration.
  host_.config.TrailerConfig.Countries = {};
  for (const int index : c.accepted) {
    host_.config.TrailerConfig.Countries.at(static_cast<std::size_t>(index)) = true;
  }
  test::SimModem& sim = StartSim(1, c.sim_options);
  // Starts from the opposite of the expected value, so a step that forgets to write the flag fails
  // in either direction.
  host_.state.CountryMismatch = static_cast<std::uint8_t>(1 - c.mismatch);
  const long long took = Timed([&] { CheckModemCountry(host_); });
  EXPECT_EQ(host_.state.CountryMismatch, c.mismatch);
  EXPECT_EQ(sim.Count("command ATY14"), c.asked);
  EXPECT_TRUE(host_.log.empty());
  // The port is opened by the first command only, and stays open.
  EXPECT_EQ(host_.port.Open(), c.asked > 0);
  // The 200 ms pause is spent even when no country is asked for and the port is never opened.
  EXPECT_GE(took, 200);
}

// Codes are asked for one after another until one fits. With 0 and 1 accepted, a modem that gives
// 001 is asked twice and passes, while 000 ends it after one command. Index 0 on its own passes
// whatever the modem says, even nothing, but still costs one command. Index 25 is never asked for:
// next to 0 it adds no command, and alone it gives a mismatch without any.
INSTANTIATE_TEST_SUITE_P(
    Countries, CountryCases,
    testing::Values(CountryCase{"only_0_modem_silent", {0}, {"--silent-on", "ATY14"}, 0, 1},
                    CountryCase{"only_0_modem_other_country", {0}, {"--country", "044"}, 0, 1},
                    CountryCase{"0_and_1_modem_gives_001", {0, 1}, {"--country", "001"}, 0, 2},
                    CountryCase{"0_and_1_modem_gives_000", {0, 1}, {}, 0, 1},
                    CountryCase{"0_and_1_modem_other_country", {0, 1}, {"--country", "044"}, 1, 2},
                    CountryCase{"none_accepted", {}, {}, 1, 0},
                    CountryCase{
                        "0_and_25_modem_other_country", {0, 25}, {"--country", "025"}, 1, 1},
                    CountryCase{"only_25_is_never_asked", {25}, {"--country", "025"}, 1, 0}),
    [](const testing::TestParamInfo<CountryCase>& info) { return std::string(info.param.name); });

TEST_F(FlashStepsTest, EachCountryCodeIsAwaitedFor12Ticks) {
  host_.config.TrailerConfig.Countries[1] = true;
  StartSim(1, {"--silent-on", "ATY14"});
  const long long took = Timed([&] { CheckModemCountry(host_); });
  EXPECT_EQ(host_.state.CountryMismatch, 1);
  // Two waits of 12 ticks follow the 200 ms pause. Each lasts 55*12+1 = 661 to 55*12+55 = 715 ms,
  // so the step takes 1522 to 1630 ms.
  EXPECT_LASTED(took, 200 + 2 * 661, 200 + 2 * 715);
}

// --- EnterBootLoader --------------------------------------------------------------------------

TEST_F(FlashStepsTest, EnterBootLoaderWaitsForThePromptAndKeepsThePortOpen) {
  test::SimModem& sim = StartSim(1, {});
  const long long took = Timed([&] { EXPECT_TRUE(EnterBootLoader(host_)); });
  EXPECT_EQ(host_.log, Lines{"Entering FLASH mode on COM1."});
  EXPECT_EQ(sim.Commands(), Lines{"command ATGBOOT5"});
  // The port has to stay open on success, since the steps that follow talk to the boot loader over
  // it.
  EXPECT_TRUE(host_.port.Open());
  EXPECT_GE(took, 1000);
}

TEST_F(FlashStepsTest, ADamagedModemEntersFlashModeWithoutAnyCommand) {
  test::SimModem& sim = StartSim(1, {"--start", "boot", "--code", "corrupt"});
  // The flag is looked up by port number, so index 1 belongs to the selected COM1. With it set the
  // step sends no command and still reports success.
  host_.state.CodeDamaged[1] = 1;
  EXPECT_TRUE(EnterBootLoader(host_));
  EXPECT_EQ(host_.log, Lines{"Entering FLASH mode on COM1."});
  EXPECT_TRUE(sim.Commands().empty());
  EXPECT_TRUE(host_.port.Open());
}

TEST_F(FlashStepsTest, EnterBootLoaderRefusedOrUnanswered) {
  for (const char* option : {"--error-on", "--silent-on"}) {
    SCOPED_TRACE(option);
    // The loop body runs twice in one fixture, so the simulator and the log of the first round
    // must go before the second starts.
    sims_.clear();
    host_.log.clear();
    StartSim(1, {option, "ATGBOOT5"});
    const long long took = Timed([&] { EXPECT_FALSE(EnterBootLoader(host_)); });
    EXPECT_EQ(host_.log, Lines{"Modem does not support FLASH capability."});
    EXPECT_FALSE(host_.port.Open());
    // Both failures log the same line and close the port; only the duration tells them apart.
    // Silence uses up the full 36 ticks after the 1000 ms pause, while a refusal ends the wait
    // before the shortest possible time-out.
    if (std::string(option) == "--silent-on") {
      EXPECT_LASTED(took, 1000 + 1981, 1000 + 2035);
    } else {
      EXPECT_LT(took, 1000 + 1981);
    }
  }
}

// No simulator is started, so opening the port fails. These two steps catch the error themselves,
// log it and leave it readable through LastError().
TEST_F(FlashStepsTest, PortErrorsOfTheGuardedStepsAreLogged) {
  EXPECT_FALSE(EnterBootLoader(host_));
  RewriteNvramTemplates(host_);
  EXPECT_EQ(host_.log, (Lines{"Could not open COM port -- aborting.",
                              "Could not open COM port -- aborting."}));
  ASSERT_NE(host_.port.LastError(), nullptr);
  EXPECT_EQ(host_.port.LastError()->kind(), ComPortError::Kind::kNoSuchDevice);
}

TEST_F(FlashStepsTest, PortErrorsOfTheOtherStepsReachTheCaller) {
  // With no simulator running, each of these lets the exception out and logs nothing, so the
  // caller has to handle it. The log stays empty for StartHexProgramming too, which shows that its
  // programming line is not written before the port has worked.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"CheckModemCountry", [&] { CheckModemCountry(host_); }},
      {"CheckUpdateNeeded", [&] { CheckUpdateNeeded(host_, 2); }},
      {"StartHexProgramming", [&] { StartHexProgramming(host_); }},
      {"ResumeModemCode", [&] { ResumeModemCode(host_); }},
      {"WaitProgrammingResult", [&] { WaitProgrammingResult(host_, 1); }},
      {"StartModemCode", [&] { StartModemCode(host_); }},
  };
  for (const auto& [name, step] : steps) {
    EXPECT_THROW(step(), ComPortError) << name;
  }
  EXPECT_TRUE(host_.log.empty());
}

TEST_F(FlashStepsTest, AModemThatGoesAwayDuringAWaitRaisesTheError) {
  StartSim(1, {"--start", "boot", "--unplug-after", "3"});
  try {
    StartModemCode(host_);
    ADD_FAILURE() << "no error";
  } catch (const ComPortError& error) {
    // kGone means that the device was lost after the port had been opened. A port that could not
    // be opened at all gives kNoSuchDevice, as in the guarded steps above.
    EXPECT_EQ(error.kind(), ComPortError::Kind::kGone) << error.what();
  }
  EXPECT_FALSE(host_.port.Open());
}

// --- CheckUpdateNeeded ------------------------------------------------------------------------

TEST_F(FlashStepsTest, IgnoreModelSkipsTheModelCheck) {
  host_.config.TrailerConfig.IgnoreModel = true;
  // No device behind the port: anything sent would fail.
  const long long took = Timed([&] {
    EXPECT_TRUE(CheckUpdateNeeded(host_, 1));
    EXPECT_TRUE(CheckUpdateNeeded(host_, 2));
  });
  EXPECT_TRUE(host_.log.empty());
  // Far below the 700 ms that the check otherwise takes at least, so the pause is skipped along
  // with the command.
  EXPECT_LT(took, 50);
}

TEST_F(FlashStepsTest, TheModelTextMarksTheUpdateAsNeeded) {
  test::SimModem& sim = StartSim(1, {"--start", "boot", "--model", "ZQ3M56"});
  // Image 2 is compared with MainModel and image 1 with BootModel. The log text says #1 for both;
  // only the number in brackets names the image.
  host_.config.Published.MainModel = "ZQ3M56";
  const long long took = Timed([&] { EXPECT_TRUE(CheckUpdateNeeded(host_, 2)); });
  EXPECT_EQ(host_.log, Lines{"Modem needs flash update #1..  (2)"});
  EXPECT_EQ(sim.Count("boot ATI0"), 1);
  EXPECT_TRUE(host_.port.Open());
  EXPECT_GE(took, 700);
}

TEST_F(FlashStepsTest, AnotherModelIsAwaitedFor27TicksAndNeedsNoUpdate) {
  StartSim(1, {"--start", "boot", "--model", "ZQ3M56"});
  host_.config.Published.BootModel = "ZQ3B01";
  const long long took = Timed([&] { EXPECT_FALSE(CheckUpdateNeeded(host_, 1)); });
  EXPECT_EQ(host_.log, Lines{"Modem does not need flash update #1..  (1)"});
  EXPECT_TRUE(host_.port.Open());
  // 27 ticks give 55*27+1 = 1486 to 55*27+55 = 1540 ms on top of the 700 ms pause. The model the
  // modem reports is not the one awaited, so only the time-out ends the wait.
  EXPECT_LASTED(took, 700 + 1486, 700 + 1540);
}

TEST_F(FlashStepsTest, AnErrorOrAnEmptyModelTextNeedsNoUpdate) {
  StartSim(1, {"--start", "boot", "--error-on", "ATI0"});
  host_.config.Published.BootModel = "ZQ3M56";
  const long long took = Timed([&] { EXPECT_FALSE(CheckUpdateNeeded(host_, 1)); });
  // An error answer ends the wait early instead of letting the 27 ticks run out.
  EXPECT_LT(took, 700 + 1486);
  sims_.clear();
  // The step leaves the port open even when no update is needed, so it is closed here before a new
  // simulator takes the place of the old one.
  host_.port.SetOpen(false);
  StartSim(1, {"--start", "boot"});
  host_.config.Published.MainModel = "";
  EXPECT_FALSE(CheckUpdateNeeded(host_, 2));
  EXPECT_EQ(host_.log, (Lines{"Modem does not need flash update #1..  (1)",
                              "Modem does not need flash update #1..  (2)"}));
}

// --- StartHexProgramming ----------------------------------------------------------------------

TEST_F(FlashStepsTest, StartHexProgrammingAccepted) {
  test::SimModem& sim = StartSim(1, {"--start", "boot"});
  EXPECT_TRUE(StartHexProgramming(host_));
  EXPECT_EQ(host_.log, Lines{"Programming FLASHROM on COM1."});
  EXPECT_EQ(sim.Commands(), Lines{"boot AT{A}"});
  // The port stays open because the hex records are sent over it next.
  EXPECT_TRUE(host_.port.Open());
}

// A refusal closes the port, and the programming line is not logged: it is written only once the
// boot loader has accepted the command.
TEST_F(FlashStepsTest, StartHexProgrammingRefused) {
  StartSim(1, {"--start", "boot", "--error-on", "AT{A}"});
  EXPECT_FALSE(StartHexProgramming(host_));
  EXPECT_EQ(host_.log, Lines{"Modem does not support FLASH capability."});
  EXPECT_EQ(host_.rows[1], "");
  EXPECT_FALSE(host_.port.Open());
}

// Silence is reported differently from a refusal: another log line, and a message in row 1. The
// step takes 500 ms plus the 36 ticks, 2481 to 2535 ms in all.
TEST_F(FlashStepsTest, StartHexProgrammingUnansweredFor36Ticks) {
  StartSim(1, {"--start", "boot", "--silent-on", "AT{A}"});
  const long long took = Timed([&] { EXPECT_FALSE(StartHexProgramming(host_)); });
  EXPECT_EQ(host_.log, Lines{"Modem not responding -- aborting."});
  EXPECT_EQ(host_.rows[1], "No modem found.");
  EXPECT_FALSE(host_.port.Open());
  EXPECT_LASTED(took, 500 + 1981, 500 + 2035);
}

// --- ResumeModemCode, StartModemCode ----------------------------------------------------------

TEST_F(FlashStepsTest, ResumeModemCodeSendsTheStartAndReadsNothing) {
  test::SimModem& sim = StartSim(1, {"--start", "boot"});
  const long long took = Timed([&] { ResumeModemCode(host_); });
  EXPECT_EQ(sim.Commands(), Lines{"boot ATGM"});
  EXPECT_TRUE(host_.log.empty());
  // Nothing is read: the echo "ATGM\r" and the answer "\r\nStarting Modem Code\r\n" wait.
  EXPECT_EQ(host_.port.CharReady(), 5 + 23);
  EXPECT_TRUE(host_.port.Open());
  // Both bounds are the same because the step has fixed pauses only and no wait counted in ticks.
  EXPECT_LASTED(took, 2500, 2500);
}

struct StartCase {
  const char* name;
  std::vector<std::string> sim_options;
  std::string line;
  // Expected BootLoaderAnswered. It is 1 for corrupt code as well, since the boot loader did
  // reply, and 0 for a modem that is in command mode.
  int answered;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

class StartModemCodeCases : public FlashStepsTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartModemCodeCases, Answer) {
  const StartCase& c = GetParam();
  StartSim(1, c.sim_options);
  // Preset to the opposite of the expected value, so the step must set the flag in every case.
  host_.state.BootLoaderAnswered = static_cast<std::uint8_t>(1 - c.answered);
  Timed([&] { StartModemCode(host_); });
  EXPECT_EQ(host_.log, Lines{c.line});
  EXPECT_EQ(host_.state.BootLoaderAnswered, c.answered);
  EXPECT_TRUE(host_.port.Open());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StartModemCodeCases,
    testing::Values(
        StartCase{"starting",
                  {"--start", "boot"},
                  "Modem responded correctly -- starting modem code.",
                  1},
        StartCase{"corrupt", {"--start", "boot", "--code", "corrupt"}, "Modem code is corrupt.", 1},
        StartCase{"command_mode", {}, "Modem is in command mode...", 0}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(FlashStepsTest, StartingIsLoggedOnlyAfter800Milliseconds) {
  StartSim(1, {"--start", "boot"});
  Timed([&] { StartModemCode(host_); });
  // Must hold before LoggedAt(0) is used, and stops the test if the step logged more or less than
  // one line.
  ASSERT_EQ(host_.log.size(), 1u);
  // 1000 ms before the command, then the answer, then 800 ms.
  EXPECT_GE(LoggedAt(0), 1800);
  // The 600 ms are slack for the modem's answer and for scheduling.
  EXPECT_LE(LoggedAt(0), 1800 + 600);
}

TEST_F(FlashStepsTest, StartModemCodeUnansweredFor72Ticks) {
  StartSim(1, {"--start", "boot", "--silent-on", "ATGM"});
  // Set beforehand to show that silence clears the flag, not merely leaves it alone.
  host_.state.BootLoaderAnswered = 1;
  const long long took = Timed([&] { StartModemCode(host_); });
  EXPECT_EQ(host_.log, Lines{"Modem is not responding..."});
  EXPECT_EQ(host_.state.BootLoaderAnswered, 0);
  // 72 ticks give 55*72+1 = 3961 to 55*72+55 = 4015 ms after the 1000 ms pause.
  EXPECT_LASTED(took, 1000 + 3961, 1000 + 4015);
}

// --- WaitProgrammingResult --------------------------------------------------------------------

struct VerdictCase {
  const char* name;
  std::vector<std::string> sim_options;
  int image;
  std::string line;
  long long lower, upper;  // from the end of the upload to the end of the step
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

class VerdictCases : public FlashStepsTest, public testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictCases, Verdict) {
  const VerdictCase& c = GetParam();
  std::vector<std::string> options{"--start", "boot"};
  options.insert(options.end(), c.sim_options.begin(), c.sim_options.end());
  test::SimModem& sim = StartSim(1, options);
  // The boot loader must have accepted the programming command before the records are sent; going
  // on without that would test nothing about the verdict.
  ASSERT_TRUE(StartHexProgramming(host_));
  // The smallest useful upload in Intel HEX: one data record of four bytes and the end record. The
  // last byte brings each record's sum to 0 modulo 256: 04+01+02+03+04 is 0E, and 0E+F2 is 100.
  host_.port.PutString(":0400000001020304F2\r\n:00000001FF\r\n");
  // Timing starts after the upload has been queued, so the bounds cover the wait for the verdict
  // and the restart, not the programming command.
  const long long took = Timed([&] { WaitProgrammingResult(host_, c.image); });
  // The modem code is started after a failed verdict too; only the middle line differs.
  EXPECT_EQ(host_.log, (Lines{"Programming FLASHROM on COM1.", c.line,
                              "Modem responded correctly -- starting modem code."}));
  EXPECT_EQ(host_.state.BootLoaderAnswered, 1);
  EXPECT_EQ(sim.Count("boot ATGM"), 1);
  // For image 1 a success takes 1000+1800 = 2800 ms, with 100 ms to spare. A silent boot loader
  // first uses up 36 ticks, giving 4781 to 4935 ms, and is then treated like a success.
  EXPECT_LASTED(took, c.lower, c.upper);
}

// Verdict, then 1000 ms (image 1) or 5000 ms (image 2), then StartModemCode: 1000 ms, the
// answer, 800 ms.
INSTANTIATE_TEST_SUITE_P(Verdicts, VerdictCases,
                         testing::Values(VerdictCase{"success_image_1",
                                                     {},
                                                     1,
                                                     "Checking modem integrity...",
                                                     1000 + 1800,
                                                     1000 + 1800 + 100},
                                         VerdictCase{"success_image_2",
                                                     {},
                                                     2,
                                                     "Checking modem integrity...",
                                                     5000 + 1800,
                                                     5000 + 1800 + 100},
                                         VerdictCase{"rx_timeout",
                                                     {"--verdict", "rx-timeout"},
                                                     1,
                                                     "Flash programming was not successful.",
                                                     1000 + 1800,
                                                     1000 + 1800 + 100},
                                         VerdictCase{"silent_for_36_ticks_counts_as_success",
                                                     {"--verdict", "silent"},
                                                     1,
                                                     "Checking modem integrity...",
                                                     1981 + 1000 + 1800,
                                                     2035 + 1000 + 1800 + 100}),
                         [](const testing::TestParamInfo<VerdictCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return std::string(info.param.name);
                         });

// --- RewriteNvramTemplates --------------------------------------------------------------------

TEST_F(FlashStepsTest, RewriteNvramTemplatesOpensSendsAndReadsNothing) {
  test::SimModem& sim = StartSim(1, {});
  const long long took = Timed([&] { RewriteNvramTemplates(host_); });
  EXPECT_EQ(sim.Commands(), Lines{"command AT&F1S0=0&W&F2S0=0&W1YZ"});
  EXPECT_TRUE(host_.log.empty());
  EXPECT_TRUE(host_.port.Open());
  // A fixed 1200 ms in total. The step does not wait for an answer, so a modem that is slow to
  // reply does not make it longer.
  EXPECT_LASTED(took, 1200, 1200);
}

}  // namespace
}  // namespace zan
