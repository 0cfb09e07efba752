/*
 * Parses short argument lists against a table of option rows and compares the outcome as text,
 * then checks the help text laid out from such rows. Nearly all parsing cases pass through Show,
 * which flattens the options and operands, or the error, into one string, so a single comparison
 * covers ids, values and order.
 */
#include "platform/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan::platform {
namespace {

// These values are the ids in the expected strings: "0=" is the port and "5=" the output, so
// reordering them breaks the cases.
enum { kPort, kQuiet, kVerbose, kLog, kHelp, kOut };

// A '\0' letter or a null long name means the option lacks that form; a null value name marks a
// flag.
constexpr OptionRow kRows[] = {
    {kPort, 'p', "port", "DEVICE", "the device to probe"},
    {kQuiet, 'q', "quiet", nullptr, "only the verdict"},
    {kVerbose, 'v', "debug", nullptr, "debug mode"},
    {kLog, '\0', "log", "FILE", "where the run log goes"},
    {kOut, 'o', nullptr, "OUT", "the output"},
    {kHelp, 'h', "help", nullptr, "this text"},
};

// "id=value" for each option in order, then "| operand" for each operand, or "error: ...".
std::string Show(const ParsedArguments& parsed) {
  // An error hides whatever was parsed before it, so "-q -p" shows only the message about -p.
  if (parsed.error) {
    return "error: " + *parsed.error;
  }
  std::string shown;
  for (const GivenOption& given : parsed.options) {
    // A flag has an empty value and shows as "1=".
    shown += (shown.empty() ? "" : " ") + std::to_string(given.id) + "=" + given.value;
  }
  for (const std::string& operand : parsed.operands) {
    shown += (shown.empty() ? "| " : " | ") + operand;
  }
  return shown;
}

// In a cluster, flags are taken letter by letter until one needs a value, which is the rest of the
// argument or else the next one: "-qp/dev/x" gives q, then p with "/dev/x".
TEST(OptionTableTest, EveryFormOfAnOptionAndItsValue) {
  const OptionTable table(kRows);
  const struct {
    std::vector<std::string> arguments;
    std::string parsed;
  } cases[] = {
      {{"--port", "/dev/x"}, "0=/dev/x"},
      {{"--port=/dev/x"}, "0=/dev/x"},
      {{"--port=a=b"}, "0=a=b"},            // only the first '=' splits
      {{"--log="}, "3="},                   // an empty value is a value; the program judges it
      {{"--log", "--debug"}, "3=--debug"},  // the next argument is the value, whatever it is
      {{"-p", "/dev/x"}, "0=/dev/x"},
      {{"-p/dev/x"}, "0=/dev/x"},
      {{"-qv"}, "1= 2="},
      {{"-qp", "/dev/x", "-v"}, "1= 0=/dev/x 2="},
      {{"-qp/dev/x"}, "1= 0=/dev/x"},
      {{"-o", "out"}, "5=out"},
      {{"--quiet", "-q", "--port", "1", "-p2"}, "1= 1= 0=1 0=2"},  // in order, repeats kept
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(Show(table.Parse(c.arguments)), c.parsed);
  }
}

// The first fault ends the parse, so a later --help does not rescue "--bogus". Messages name the
// single option at fault: "-x" for "-qx", and "--bogus" without its "=1".
TEST(OptionTableTest, BadUsageIsNamedInOneLine) {
  const OptionTable table(kRows);
  const struct {
    std::vector<std::string> arguments;
    std::string parsed;
  } cases[] = {
      {{"--bogus"}, "error: unknown option '--bogus'"},
      {{"--bogus=1"}, "error: unknown option '--bogus'"},
      {{"-x"}, "error: unknown option '-x'"},
      {{"-qx"}, "error: unknown option '-x'"},
      {{"--quiet=yes"}, "error: --quiet takes no value"},
      {{"--port"}, "error: --port needs a value"},
      {{"-q", "-p"}, "error: -p needs a value"},
      {{"stray"}, "error: unexpected argument 'stray'"},
      {{"-"}, "error: unexpected argument '-'"},
      {{"--po", "/dev/x"}, "error: unknown option '--po'"},  // no abbreviations
      {{"--quiet", "--bogus", "--help"}, "error: unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(Show(table.Parse(c.arguments)), c.parsed);
  }
}

TEST(OptionTableTest, OperandsAsEachProgramTakesThem) {
  const OptionTable table(kRows);
  // One list separates the modes: "build" is refused, kept while parsing goes on to fail at "--x",
  // or ends the options. The last mode also keeps the unknown "--x" and still parses "--port 1".
  const std::vector<std::string> arguments = {"-q", "build", "--port", "1", "--x", "-"};
  EXPECT_EQ(Show(table.Parse(arguments, Operands::kRefused)), "error: unexpected argument 'build'");
  EXPECT_EQ(Show(table.Parse(arguments, Operands::kKept)), "error: unknown option '--x'");
  EXPECT_EQ(Show(table.Parse(arguments, Operands::kFirstEnds)),
            "1= | build | --port | 1 | --x | -");
  EXPECT_EQ(Show(table.Parse(arguments, Operands::kWithOthers)), "1= 0=1 | build | --x | -");
  // A toolkit's own single-dash options are left whole, even where they start with a letter
  // of ours.
  EXPECT_EQ(Show(table.Parse({"-platform", "offscreen", "-q", "-qv"}, Operands::kWithOthers)),
            "1= | -platform | offscreen | -qv");
  // "--" ends the options in every mode.
  EXPECT_EQ(Show(table.Parse({"-q", "--", "--port", "-v"}, Operands::kKept)), "1= | --port | -v");
  // The "--" itself is dropped, and what follows is accepted even where operands are refused.
  EXPECT_EQ(Show(table.Parse({"--", "-q"}, Operands::kRefused)), "| -q");
}

TEST(OptionTableTest, HasAndLastFindTheGivenOptions) {
  const OptionTable table(kRows);
  const ParsedArguments parsed = table.Parse({"-p", "1", "--log", "a", "--port=2"});
  EXPECT_TRUE(parsed.Has(kPort));
  EXPECT_FALSE(parsed.Has(kQuiet));
  EXPECT_EQ(parsed.Last(kPort), "2");
  EXPECT_EQ(parsed.Last(kLog), "a");
  // An option not given yields nullopt, which differs from the empty value of "--log=".
  EXPECT_EQ(parsed.Last(kOut), std::nullopt);
  EXPECT_EQ(parsed.options[0].name, "-p");
  // The name is kept as typed, without "=2".
  EXPECT_EQ(parsed.options[2].name, "--port");
}

TEST(OptionTableTest, HelpIsMadeFromTheSameRows) {
  constexpr OptionRow kHelpRows[] = {
      {0, '\0', nullptr, nullptr, "Line:"},
      {1, 'p', "port", "DEVICE", "the device"},
      {2, '\0', "baud", "N", "take bytes no faster than N bit/s with 8N1 framing"},
      {0, '\0', nullptr, nullptr, "Faults:"},
      {3, '\0', "answer-delay-ms", "CMD=MS", "answer late"},
      {4, 'o', nullptr, "OUT", "first line\nsecond line"},
  };
  // "  -p, --port DEVICE" is 19 wide, so text starts after 21 columns, leaving 19 of the 40 for
  // words. The 30-wide --answer-delay-ms row exceeds the limit and puts its text on the next line.
  // A row with neither letter nor long name is a heading, with a blank line before it unless it
  // comes first.
  const OptionTable table(kHelpRows);
  // The text column: the widest option that fits under 22 columns, plus two.
  EXPECT_EQ(table.Help(40, 22),
            "Line:\n"
            "  -p, --port DEVICE  the device\n"
            "      --baud N       take bytes no\n"
            "                     faster than N bit/s\n"
            "                     with 8N1 framing\n"
            "\n"
            "Faults:\n"
            "      --answer-delay-ms CMD=MS\n"
            "                     answer late\n"
            "  -o OUT             first line\n"
            "                     second line\n");
}

}  // namespace
}  // namespace zan::platform
