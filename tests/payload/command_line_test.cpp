/*
 * Checks how the command line sets the debug switch and the program name in the configuration, and
 * what a repeated reading leaves behind.
 */
#include "payload/command_line.h"

#include <gtest/gtest.h>

#include "payload/config.h"
#include "payload_fixture.h"

namespace zan::testing {
namespace {

using CommandLineTest = PayloadTest;

// Only the first argument counts, and only as /ud or /UD: mixed case, another prefix or a stray
// space leaves the mode off.
TEST_F(CommandLineTest, OnlyTheExactSwitchAsFirstArgumentTurnsDebugModeOn) {
  const struct {
    std::vector<std::string> arguments;
    bool debug;
  } cases[] = {
      {{}, false},       {{"/ud"}, true},  {{"/UD"}, true},           {{"/Ud"}, false},
      {{"/uD"}, false},  {{"-ud"}, false}, {{" /ud"}, false},         {{"/ud "}, false},
      {{"/udx"}, false}, {{""}, false},    {{"other", "/UD"}, false}, {{"/ud", "more"}, true},
  };
  for (const auto& c : cases) {
    // Debug mode stays on once set, so without this reset the "/Ud" row would inherit it from
    // "/UD".
    ResetRunState();
    ReadCommandLine({"/opt/zan/zanflash", c.arguments}, config_);
    EXPECT_EQ(config_.DebugMode, c.debug) << (c.arguments.empty() ? "(none)" : c.arguments[0]);
    EXPECT_EQ(config_.ExeName, "/opt/zan/zanflash");
  }
}

TEST_F(CommandLineTest, EveryStartUpStepReadsTheSameCommandLineAndNothingClearsDebugMode) {
  const CommandLine debug{"/a/program", {"/UD"}};
  ReadCommandLine(debug, config_);
  ReadCommandLine(debug, config_);
  EXPECT_TRUE(config_.DebugMode);
  EXPECT_EQ(config_.ExeName, "/a/program");
  // A later reading replaces the name but does not switch the mode off.
  ReadCommandLine({"/b/program", {}}, config_);
  EXPECT_TRUE(config_.DebugMode);
  EXPECT_EQ(config_.ExeName, "/b/program");
}

}  // namespace
}  // namespace zan::testing
