// The simulated modem's command interpreter and boot loader, driven through its tty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/tools/zanmodem-sim/sim_harness.h"

namespace zan::simtest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Each fixture test starts a simulator process behind a symbolic link in a private folder, opens
// that link as a client would, writes commands and compares the bytes that come back exactly, echo
// and line ends included. Exchange carries most of this, reading until the tail of the expected
// answer shows up. Where silence or lateness is the point, the tests write and read in separate
// steps and measure time. The option tests at the end need no tty: they run the program to its end
// and check its exit status, its output and what stands at the link path.
constexpr milliseconds kAnswerWait{2000};
// Long enough for a modem that means to answer to have done it.
constexpr milliseconds kQuiet{400};

class SimCommandTest : public ::testing::Test {
 protected:
  // The caller must keep the result, since the simulator is stopped when the object goes. A failed
  // start is reported with EXPECT, because ASSERT cannot be used in a function that returns a
  // value; the test then runs on.
  std::unique_ptr<SimProcess> Start(const std::vector<std::string>& options) {
    auto sim = std::make_unique<SimProcess>(link_, options);
    EXPECT_TRUE(sim->ready()) << "the simulator did not create its link";
    return sim;
  }

  // Sends command, waits for expected to complete, and returns all that came.
  std::string Exchange(Port& port, const std::string& command, const std::string& expected) {
    EXPECT_TRUE(port.Write(command));
    // The expected text is only the stop mark here, and the comparison is left to the caller. It
    // has to be something that first occurs at the end of the answer, or reading stops too early.
    // After a timeout the caller gets whatever came, and its comparison shows the difference.
    return port.ReadUntil(expected, kAnswerWait);
  }

  // Must stay above link_, whose initializer uses it: members are initialized in the order of
  // declaration. A test's simulators and ports are locals, so they are gone before the folder is
  // removed.
  TempDir dir_;
  std::string link_ = dir_ / "COM1";
};

TEST_F(SimCommandTest, CommandModeAnswersInHayesFraming) {
  auto sim = Start({"--ati3", "ZAN 56K q3 Test", "--model", "ZQ3V2", "--country", "024"});
  Port port(link_);
  ASSERT_TRUE(port.is_open());
  struct Case {
    const char* command;
    const char* answer;  // echo included
  };
  // An answer is the echo, then CR LF, the word and CR LF, so "AT\r" gives "AT\r" followed by
  // "\r\nOK\r\n". A line of information has the same frame of its own before that of OK, which
  // makes the blank line between them.
  const Case cases[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},
      {"ATI3\r", "ATI3\r\r\nZAN 56K q3 Test\r\n\r\nOK\r\n"},
      {"ati0\r", "ati0\r\r\nZQ3V2\r\n\r\nOK\r\n"},
      {"ATY14\r", "ATY14\r\r\n024\r\n\r\nOK\r\n"},
      {"ATGM\r", "ATGM\r\r\nOK\r\n"},
      {"ATQ7\r", "ATQ7\r\r\nERROR\r\n"},
      {"AT{A}\r", "AT{A}\r\r\nERROR\r\n"},                          // a boot loader command
      {"ATIX\b3\r", "ATIX\b3\r\r\nZAN 56K q3 Test\r\n\r\nOK\r\n"},  // backspace edits the line
      {"hello\rAT\r", "hello\rAT\r\r\nOK\r\n"},                     // no attention prefix: ignored
  };
  for (const Case& c : cases) {
    const std::string expected = c.answer;
    // The last four characters are the stop mark: "OK\r\n", or "OR\r\n" from ERROR. Neither occurs
    // in an echo, so reading does not end on the echo.
    EXPECT_EQ(Exchange(port, c.command, expected.substr(expected.size() - 4)), expected)
        << "command " << c.command;
  }
  // A line feed after the carriage return is echoed and otherwise ignored.
  EXPECT_EQ(Exchange(port, "AT\r\n", "\n") + port.ReadFor(kQuiet), "AT\r\r\nOK\r\n\n");
}

TEST_F(SimCommandTest, LowercaseAndNoEcho) {
  // The option lowers the result words, the --ati3 text and the boot prompt alike, so the stop
  // marks below have to be lowercase too.
  auto sim = Start({"--lowercase", "--no-echo", "--ati3", "ZAN 56K q3"});
  Port port(link_);
  EXPECT_EQ(Exchange(port, "AT\r", "ok\r\n"), "\r\nok\r\n");
  EXPECT_EQ(Exchange(port, "ATI3\r", "ok\r\n"), "\r\nzan 56k q3\r\n\r\nok\r\n");
  EXPECT_EQ(Exchange(port, "ATGBOOT5\r", "boot>"), "\r\nboot>");
}

TEST_F(SimCommandTest, BootLoaderAnswersItsPromptToWhatItDoesNotKnow) {
  // The damaged code is what keeps this session in the boot loader: with good code ATGM would
  // start the modem code and the last AT would be answered with OK.
  auto sim = Start({"--ati3", "ZAN 56K q3", "--model", "ZQ3V2", "--code", "corrupt"});
  Port port(link_);
  EXPECT_EQ(Exchange(port, "ATGBOOT5\r", "Boot>"), "ATGBOOT5\r\r\nBoot>");
  EXPECT_EQ(Exchange(port, "AT\r", "Boot>"), "AT\r\r\nBoot>");
  EXPECT_EQ(Exchange(port, "ATI3\r", "Boot>"), "ATI3\r\r\nBoot>");
  // In the boot loader the prompt takes the place of the framed OK, so no blank line follows the
  // model.
  EXPECT_EQ(Exchange(port, "ATI0\r", "Boot>"), "ATI0\r\r\nZQ3V2\r\nBoot>");
  EXPECT_EQ(Exchange(port, "\r", "Boot>"), "\r\r\nBoot>");
  // Damaged code: the boot loader says so and stays.
  EXPECT_EQ(Exchange(port, "ATGM\r", "Boot>"), "ATGM\r\r\nCorrupt\r\nBoot>");
  EXPECT_EQ(Exchange(port, "AT\r", "Boot>"), "AT\r\r\nBoot>");
}

TEST_F(SimCommandTest, StartRequestByCodeState) {
  struct Case {
    const char* code;
    const char* answer;
    const char* then_at;  // the answer to "AT" afterwards
  };
  const Case cases[] = {
      {"ok", "\r\nStarting Modem Code\r\n", "\r\nOK\r\n"},
      {"corrupt", "\r\nCorrupt\r\nBoot>", "\r\nBoot>"},
      {"missing", "\r\nMissing\r\nBoot>", "\r\nBoot>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto sim = Start({"--start", "boot", "--code", c.code, "--no-echo"});
    Port port(link_);
    const std::string answer = c.answer;
    // The stop mark is "de\r\n" for good code and "oot>" for the other two.
    EXPECT_EQ(Exchange(port, "ATGM\r", answer.substr(answer.size() - 4)), answer);
    const std::string then_at = c.then_at;
    EXPECT_EQ(Exchange(port, "AT\r", then_at.substr(then_at.size() - 3)), then_at);
    port.Close();
    // All cases use the same link, so each simulator has to be gone before the next one starts.
    // Status 0 also shows that SIGTERM leads to a normal exit.
    EXPECT_EQ(sim->Stop(), 0);
  }
}

TEST_F(SimCommandTest, SilentAndErrorFaults) {
  // The fault is given in lowercase and the command sent in capitals: the match ignores case.
  auto sim = Start({"--error-on", "atgboot5", "--silent-on", "ATI3", "--silent-on", "AT{A}",
                    "--start", "command"});
  Port port(link_);
  EXPECT_EQ(Exchange(port, "ATGBOOT5\r", "ERROR\r\n"), "ATGBOOT5\r\r\nERROR\r\n");
  EXPECT_EQ(Exchange(port, "AT\r", "OK\r\n"), "AT\r\r\nOK\r\n");  // still in command mode
  EXPECT_TRUE(port.Write("ATI3\r"));
  EXPECT_EQ(port.ReadFor(kQuiet), "ATI3\r");  // the echo, and not a word more
  // A late answer to ATI3 would come ahead of this echo and break the comparison.
  EXPECT_EQ(Exchange(port, "AT\r", "OK\r\n"), "AT\r\r\nOK\r\n");
}

TEST_F(SimCommandTest, ErrorOnEveryCommand) {
  auto sim = Start({"--error-on", "*", "--no-echo"});
  Port port(link_);
  EXPECT_EQ(Exchange(port, "AT\r", "ERROR\r\n"), "\r\nERROR\r\n");
  EXPECT_EQ(Exchange(port, "ATI3\r", "ERROR\r\n"), "\r\nERROR\r\n");
}

TEST_F(SimCommandTest, ProfileRewriteResetsTheModemForAboutASecond) {
  auto sim = Start({"--no-echo"});
  Port port(link_);
  // Taken before the write, so that the measured time covers the whole restart.
  const auto sent = Clock::now();
  EXPECT_TRUE(port.Write("AT&F1S0=0&W&F2S0=0&W1YZ\r"));
  // Deaf while it restarts: this command is lost.
  EXPECT_TRUE(port.Write("ATI3\r"));
  const std::string during = port.ReadUntil("OK\r\n", milliseconds(3000));
  const auto elapsed = Clock::now() - sent;
  EXPECT_EQ(during, "\r\nOK\r\n");  // the restarted modem's greeting, nothing else
  EXPECT_GE(elapsed, milliseconds(950));
  // The limit equals the read's timeout, so a greeting that never comes fails here as well.
  EXPECT_LT(elapsed, milliseconds(3000));
  EXPECT_EQ(Exchange(port, "AT\r", "OK\r\n"), "\r\nOK\r\n");
}

TEST_F(SimCommandTest, LateAnswerHoldsBackEverythingBehindIt) {
  auto sim = Start({"--answer-delay-ms", "ati3=600", "--ati3", "ZAN 56K q3"});
  Port port(link_);
  const auto sent = Clock::now();
  // The second command comes while the first one's answer is pending: its echo and its answer
  // follow the late answer, in order.
  ASSERT_TRUE(port.Write("ATI3\r"));
  ASSERT_TRUE(port.Write("AT\r"));
  // The 300 ms end well inside the 600 ms delay, so an echo of the second command in this text
  // would mean that it was not held back.
  const std::string early = port.ReadFor(milliseconds(300));
  // The stop mark includes the second echo, because "OK\r\n" alone would already match the end of
  // the first answer.
  const std::string rest = port.ReadUntil("AT\r\r\nOK\r\n", milliseconds(3000));
  const auto elapsed = Clock::now() - sent;
  EXPECT_EQ(early, "ATI3\r");  // the echo comes at once
  EXPECT_EQ(rest, "\r\nZAN 56K q3\r\n\r\nOK\r\nAT\r\r\nOK\r\n");
  EXPECT_GE(elapsed, milliseconds(590));
  EXPECT_LT(elapsed, milliseconds(3000));
  // Other commands answer at once, and the delayed one is late every time.
  EXPECT_EQ(Exchange(port, "AT\r", "OK\r\n"), "AT\r\r\nOK\r\n");
  ASSERT_TRUE(port.Write("ATI3\r"));
  EXPECT_EQ(port.ReadFor(milliseconds(300)), "ATI3\r");
  EXPECT_EQ(port.ReadUntil("OK\r\n", milliseconds(3000)), "\r\nZAN 56K q3\r\n\r\nOK\r\n");
}

TEST_F(SimCommandTest, NoiseComesBeforeEveryAnswerAndPrompt) {
  auto sim = Start({"--noise", "#~\x07RING", "--no-echo", "--ati3", "ZAN 56K q3"});
  Port port(link_);
  // The noise comes twice, as the information text and the OK are separate answers.
  EXPECT_EQ(Exchange(port, "ATI3\r", "OK\r\n"), "#~\x07RING\r\nZAN 56K q3\r\n#~\x07RING\r\nOK\r\n");
  EXPECT_EQ(Exchange(port, "ATGBOOT5\r", "Boot>"), "#~\x07RING\r\nBoot>");
  EXPECT_EQ(Exchange(port, "ATI0\r", "Boot>"), "#~\x07RING\r\nZQ3M56\r\n#~\x07RING\r\nBoot>");
}

TEST_F(SimCommandTest, UnreadAnswersDoNotReachTheNextClient) {
  auto sim = Start({"--ati3", "ZAN 56K q3"});
  for (int i = 0; i < 3; ++i) {
    Port first(link_);
    ASSERT_TRUE(first.Write("ATI3\r"));
    // Gives the simulator time to answer, so that there is something unread when the port closes.
    std::this_thread::sleep_for(milliseconds(100));
    first.Close();  // without reading the answer
    // The modem learns of the close a moment later (a client that opens again within that
    // moment may still find what it left).
    std::this_thread::sleep_for(milliseconds(50));
  }
  Port port(link_);
  // A leftover ATI3 answer would stand before this echo and fail the exact comparison.
  EXPECT_EQ(Exchange(port, "AT\r", "OK\r\n"), "AT\r\r\nOK\r\n");
}

TEST_F(SimCommandTest, FourModemsOnFourLinks) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int n = 1; n <= 4; ++n) {
    const std::string link = dir_ / ("COM" + std::to_string(n));
    sims.push_back(std::make_unique<SimProcess>(
        link, std::vector<std::string>{"--ati3", "modem " + std::to_string(n), "--no-echo"}));
    ASSERT_TRUE(sims.back()->ready());
  }
  std::vector<std::unique_ptr<Port>> ports;
  for (int n = 1; n <= 4; ++n) {
    ports.push_back(std::make_unique<Port>(dir_ / ("COM" + std::to_string(n))));
    // All four commands are out before any answer is read, so the modems work side by side, and
    // the number in each text shows which one answered.
    ASSERT_TRUE(ports.back()->Write("ATI3\r"));
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string expected = "\r\nmodem " + std::to_string(n) + "\r\n\r\nOK\r\n";
    EXPECT_EQ(ports[n - 1]->ReadUntil("OK\r\n", kAnswerWait), expected);
  }
  ports.clear();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(sims[n - 1]->Stop(), 0);
    // symlink_status looks at the link itself. A plain exists would follow it, and a link whose
    // device is gone would pass as removed.
    EXPECT_FALSE(std::filesystem::exists(
        std::filesystem::symlink_status(dir_ / ("COM" + std::to_string(n)))))
        << "link " << n << " left behind";
  }
}

TEST(SimOptionsTest, HelpListsEveryOption) {
  const RunResult result = RunSim({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.empty());
  for (const char* option :
       {"--link",      "--ati3",       "--model",         "--country",   "--code",
        "--start",     "--verdict",    "--rx-timeout-ms", "--baud",      "--write-stall-ms",
        "--no-echo",   "--silent-on",  "--error-on",      "--lowercase", "--unplug-after",
        "--image-dir", "--transcript", "--verbose",       "--help",      "--version"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  for (const char* option : {"--answer-delay-ms", "--noise", "--echo-records"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

TEST(SimOptionsTest, BadUsageExitsWithTwo) {
  TempDir dir;
  const std::string link = dir / "COM1";
  const std::vector<std::vector<std::string>> cases = {
      {},                                                // no --link
      {"--link", link, "--bogus"},                       // unknown option
      {"--link", link, "--code", "broken"},              // bad value
      {"--link", link, "--start", "sleep"},              //
      {"--link", link, "--verdict", "maybe"},            //
      {"--link", link, "--baud", "fast"},                // not a number
      {"--link", link, "--baud", "-1"},                  //
      {"--link", link, "--unplug-after", "1x"},          //
      {"--link", link, "--answer-delay-ms", "ATI3"},     // CMD=MS
      {"--link", link, "--answer-delay-ms", "=500"},     //
      {"--link", link, "--answer-delay-ms", "ATI3=-1"},  //
      {"--link", link, "--ati3"},                        // value missing
      {"--link", link, "stray"},                         // not an option
      {"--link", link, "--lowercase=yes"},               // a flag given a value
  };
  for (const auto& arguments : cases) {
    const RunResult result = RunSim(arguments);
    std::string joined;
    for (const auto& a : arguments) {
      joined += a + " ";
    }
    EXPECT_EQ(result.status, 2) << joined;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_TRUE(result.out.empty()) << joined;
    // One line that names the problem and points to --help.
    EXPECT_EQ(result.err.rfind("zanmodem-sim: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // With exactly one line feed in the text, finding this one means that the hint ends the line.
    EXPECT_NE(result.err.find(" (try --help)\n"), std::string::npos) << result.err;
  }
  // No refused command line may leave a link, even where --link itself was valid.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimOptionsTest, VersionIsOneLine) {
  for (const char* option : {"--version", "-V"}) {
    const RunResult result = RunSim({option});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.out, "zanmodem-sim 1.56.32\n") << option;
    EXPECT_TRUE(result.err.empty()) << option;
  }
  EXPECT_EQ(RunSim({"-h"}).out, RunSim({"--help"}).out);
}

TEST(SimOptionsTest, RefusesToReplaceAFileWithItsLink) {
  TempDir dir;
  const std::string link = dir / "COM1";
  { std::ofstream(link) << "keep me"; }
  const RunResult result = RunSim({"--link", link});
  // Status 1 sets this failure apart from bad usage, which gives 2.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(ReadFile(link), "keep me");
}

}  // namespace
}  // namespace zan::simtest
