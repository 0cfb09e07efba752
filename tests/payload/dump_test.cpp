/*
 * Checks the text form of a trailer configuration: nine labelled lines in a fixed order. DumpLines
 * builds the lines, and DumpConfig hands them one by one to a log sink. The tests find a line by
 * its index, so inserting or moving one changes what they look at.
 */
#include "payload/dump.h"

#include <gtest/gtest.h>

#include "payload_fixture.h"

namespace zan::testing {
namespace {

using DumpTest = PayloadTest;

TEST_F(DumpTest, ExampleConfigurationGivesTheNineLines) {
  // Fields left alone show their defaults: zero lengths, empty texts, False, and language 0, which
  // is English.
  TTrailerConfig config;
  config.MainLength = 186994;
  config.Countries[0] = true;
  const std::vector<std::string> expected = {
      "Boot Length  = 0", "Main Length  = 186994",  "Boot Model   = ",
      "Main Model   = ",  "Ignore Model = False",   "Built For    = ",
      "ATI3 Response= ",  "Language     = English", "Countries    = US/Canada",
  };
  EXPECT_EQ(DumpLines(config), expected);
}

TEST_F(DumpTest, FullFieldsAreNeverCut) {
  TTrailerConfig config;
  config.BootLength = 2147483647;
  config.BootModel = "ABCDEFGH";
  config.MainModel = "12345678";
  config.IgnoreModel = true;
  // The text is 50 bytes long, and its last one is not ASCII, so both a cut and a conversion of
  // that byte would show.
  config.BuiltFor = std::string(49, 'b') + "\xE9";
  config.ATI3Response = std::string(49, 'r');
  // Counted from 0, so 3 is Italian; the catalogue's language 3 is French.
  config.Language = 3;
  const std::vector<std::string> lines = DumpLines(config);
  ASSERT_EQ(lines.size(), 9U);
  EXPECT_EQ(lines[0], "Boot Length  = 2147483647");
  EXPECT_EQ(lines[2], "Boot Model   = ABCDEFGH");
  EXPECT_EQ(lines[3], "Main Model   = 12345678");
  EXPECT_EQ(lines[4], "Ignore Model = True");
  EXPECT_EQ(lines[5], "Built For    = " + config.BuiltFor);
  EXPECT_EQ(lines[6], "ATI3 Response= " + config.ATI3Response);
  EXPECT_EQ(lines[7], "Language     = Italian");
  // With no country set the label still appears, with nothing behind it.
  EXPECT_EQ(lines[8], "Countries    = ");
}

// A language number past the last name (5 or 200) gives an empty name; it does not fall back to
// English as the catalogue does.
TEST_F(DumpTest, LanguageNamesAndCountriesJoinedWithoutSeparator) {
  const struct {
    std::uint8_t language;
    const char* line;
  } languages[] = {{0, "Language     = English"}, {1, "Language     = German"},
                   {2, "Language     = French"},  {3, "Language     = Italian"},
                   {4, "Language     = Spanish"}, {5, "Language     = "},
                   {200, "Language     = "}};
  for (const auto& l : languages) {
    TTrailerConfig config;
    config.Language = l.language;
    EXPECT_EQ(DumpLines(config)[7], l.line);
  }

  TTrailerConfig config;
  // Names follow the order of the indexes, whatever order the flags were set in: 1 gives Japan and
  // 4 gives U.K.
  config.Countries[1] = config.Countries[4] = true;
  EXPECT_EQ(DumpLines(config)[8], "Countries    = JapanU.K.");
  // A flag on an unnamed index still prints, so 30 and 49 add "Undefined" twice.
  config.Countries[0] = config.Countries[30] = config.Countries[49] = true;
  EXPECT_EQ(DumpLines(config)[8], "Countries    = US/CanadaJapanU.K.UndefinedUndefined");
}

TEST_F(DumpTest, DumpConfigLogsTrailerConfigOneLinePerCall) {
  TTrailerConfig config;
  config.ATI3Response = "ZAN56K";
  config.Countries[16] = true;
  std::vector<std::string> logged;
  DumpConfig(config, [&logged](const std::string& line) { logged.push_back(line); });
  ASSERT_EQ(logged.size(), 9U);
  EXPECT_EQ(logged[6], "ATI3 Response= ZAN56K");
  EXPECT_EQ(logged[8], "Countries    = Germany");
  for (const std::string& line : logged) {
    EXPECT_EQ(line.find('='), 13U) << line;  // labels are 15 characters, "= " at the end
  }
}

}  // namespace
}  // namespace zan::testing
