#include "modem/identify.h"

#include <gtest/gtest.h>

#include "modem/flash_steps.h"
#include "payload/config.h"
#include "tests/modem/support/sim_fixture.h"

namespace zan {
namespace {

using test::SimFixture;

struct QueryCase {
  const char* name;
  std::vector<int> served;
  std::vector<std::string> sim_options;
  std::optional<std::string> code;  // what the query reads
  bool accepted;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.name;
}

class CountryQueryCases : public SimFixture, public testing::WithParamInterface<QueryCase> {};

// One "ATY14" reads the modem's code, and the decision on it is the one a flash run's country
// check comes to with the same modem (asked on COM2, which a simulator of its own answers).
TEST_P(CountryQueryCases, ReadsTheCodeAndDecidesAsTheCountryCheck) {
  const QueryCase& c = GetParam();
  host_.config.TrailerConfig.Countries = {};
  for (const int index : c.served) {
    host_.config.TrailerConfig.Countries.at(static_cast<std::size_t>(index)) = true;
  }
  test::SimModem& queried = StartSim(1, c.sim_options);
  host_.port.SetComNumber(1);
  const std::optional<std::string> code = QueryCountry(host_.port);
  host_.port.SetOpen(false);
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(queried.Commands(), std::vector<std::string>{"command ATY14"});
  EXPECT_EQ(CountryAccepted(code, host_.config.TrailerConfig.Countries), c.accepted);

  StartSim(2, c.sim_options);
  host_.state.SelectedPort = 2;
  CheckModemCountry(host_);
  host_.port.SetOpen(false);
  EXPECT_EQ(host_.state.CountryMismatch == 0, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Countries, CountryQueryCases,
    testing::Values(
        QueryCase{"served_country", {0, 1}, {"--country", "001"}, "001", true},
        QueryCase{"first_served_country", {0, 1}, {"--country", "000"}, "000", true},
        QueryCase{"other_country", {0, 1}, {"--country", "044"}, "044", false},
        QueryCase{"only_0_takes_any_country", {0}, {"--country", "044"}, "044", true},
        QueryCase{"only_0_takes_a_silent_modem", {0}, {"--silent-on", "ATY14"}, std::nullopt, true},
        QueryCase{"silent_modem", {3}, {"--silent-on", "ATY14"}, std::nullopt, false},
        QueryCase{"refused_query", {3}, {"--error-on", "ATY14"}, std::nullopt, false},
        QueryCase{"nothing_served", {}, {"--country", "000"}, "000", false},
        QueryCase{"served_above_24_is_never_asked", {25}, {"--country", "025"}, "025", false},
        QueryCase{"small_letters_and_noise",
                  {7},
                  {"--country", "007", "--lowercase", "--noise", "+++"},
                  "007",
                  true},
        QueryCase{"code_outside_the_table", {7}, {"--country", "077"}, "077", false}),
    [](const testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(CountryIndexOf, TableAndOutside) {
  const std::pair<const char*, int> cases[] = {{"000", 0},  {"024", 24}, {"049", 49}, {"050", -1},
                                               {"999", -1}, {"7", -1},   {"0a1", -1}, {"", -1}};
  for (const auto& [code, index] : cases) {
    EXPECT_EQ(CountryIndexOf(code), index) << code;
  }
}

}  // namespace
}  // namespace zan
