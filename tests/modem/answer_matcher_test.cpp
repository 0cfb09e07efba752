/*
 * Feeds received text one character at a time to three matchers and checks which answer they
 * report and when. Match builds a fresh AnswerMatcher for each call and stops at the first
 * positive number, so the table can state both the winning answer and the characters it took. The
 * two line-oriented tests keep feeding after a result, because what the matcher does later in the
 * text is part of what they check.
 */
#include "modem/answer_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan {
namespace {

// The number of the answer that `received` completes first, and how many characters that took
// (everything after them is left for the next wait).
struct Outcome {
  int number = 0;
  std::size_t used = 0;
};

Outcome Match(const std::string& list, const std::string& received) {
  AnswerMatcher matcher(list);
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The cast keeps bytes above 0x7F, such as the 0xE4 of only_a_to_z_fold, from turning negative
    // where char is signed.
    if (const int number = matcher.Feed(static_cast<unsigned char>(received[i])); number > 0) {
      return {number, i + 1};
    }
  }
  return {0, received.size()};
}

struct Case {
  const char* name;
  std::string list;
  std::string received;
  int number;
  std::size_t used;
};

class AnswerMatcherCases : public testing::TestWithParam<Case> {};

TEST_P(AnswerMatcherCases, Match) {
  const Case& c = GetParam();
  const Outcome outcome = Match(c.list, c.received);
  EXPECT_EQ(outcome.number, c.number);
  // The count is compared only after a match. Without one, Match returns the whole length, while
  // the table simply holds 0.
  if (c.number > 0) {
    EXPECT_EQ(outcome.used, c.used);
  }
}

// A character that does not fit puts an answer back to 1 if it equals the answer's first
// character, else to 0; no longer overlap is kept. With 001 and 0001, the third 0 leaves one
// character matched, so the 1 does not fit and the answer is missed. With AB and AAB, the second A
// counts as a new start and B completes it at 3. Empty answers keep their number, so B in A^^B is
// number 3.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerMatcherCases,
    testing::Values(Case{"after_the_echo", "OK^Boot>", "AT\r\r\nOK\r\n", 1, 7},
                    Case{"prompt_is_second", "OK^Boot>", "ATGM\r\nBoot>", 2, 11},
                    Case{"small_letters", "OK", "ok", 1, 2},
                    Case{"small_letters_in_the_list", "prog hex", "PROG HEX", 1, 8},
                    Case{"only_a_to_z_fold", "\xC4X", "\xE4X", 0, 0},
                    Case{"brace_is_not_bracket", "AT{A}", "AT[A]", 0, 0},
                    Case{"restart_rule_misses_001_in_0001", "001", "0001", 0, 0},
                    Case{"001_alone", "001", "x001", 1, 4},
                    Case{"restart_at_one", "AB", "AAB", 1, 3},
                    Case{"restart_at_zero", "ABAC", "ABABAC", 0, 0},
                    Case{"trailing_separator_adds_nothing", "ERROR^", "ERROR", 1, 5},
                    Case{"leading_empty_answer", "^Boot>", "Boot>", 2, 5},
                    Case{"empty_answer_in_the_middle", "A^^B", "xB", 3, 2},
                    Case{"separator_itself_never_matches", "^", "^^", 0, 0},
                    Case{"lower_number_wins", "OK^K", "OK", 1, 2},
                    Case{"lower_number_wins_reversed", "K^OK", "OK", 1, 2},
                    Case{"first_complete_wins", "Corrupt^OK", "OK Corrupt", 2, 2},
                    Case{"leftovers_stay", "OK", "OK\r\nBoot>", 1, 2},
                    Case{"nothing", "Program was successful^No RX data timeout", "Program was succ",
                         0, 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(AnswerMatcherTest, EmptyListsAndCounts) {
  EXPECT_TRUE(AnswerMatcher("").Empty());
  EXPECT_FALSE(AnswerMatcher("^").Empty());
  EXPECT_EQ(AnswerMatcher("ERROR^").Count(), 1u);
  EXPECT_EQ(AnswerMatcher("ERROR^Boot>").Count(), 2u);
  EXPECT_EQ(AnswerMatcher("^^").Count(), 2u);
}

// The closing bracket keeps one entry from being the beginning of another, so <1> cannot complete
// inside <127>. Of the 130 entries the last three are dropped, while those before them keep their
// numbers.
TEST(AnswerMatcherTest, AtMost127AnswersAreUsed) {
  std::string list;
  for (int i = 1; i <= 130; ++i) {
    list += (i > 1 ? "^<" : "<") + std::to_string(i) + ">";
  }
  EXPECT_EQ(AnswerMatcher(list).Count(), AnswerMatcher::kMaxAnswers);
  EXPECT_EQ(Match(list, "<127>").number, 127);
  EXPECT_EQ(Match(list, "<128>").number, 0);
  EXPECT_EQ(Match(list, "<1>").number, 1);
}

// The boot loader's verdict after an upload: only at the start of a line, a failure at once, a
// success only once the prompt follows without a failure before it.
TEST(VerdictMatcherTest, TheVerdictIsTheLineThatAnswersTheUpload) {
  const struct {
    const char* name;
    std::string received;
    int decided;  // what Feed returned first (0: never)
    int heard;    // Heard() at the end
  } cases[] = {
      {"success_then_prompt", "\r\nProgram was successful\r\nBoot>", 1, 1},
      {"success_without_prompt", "\r\nProgram was successful\r\n", 0, 1},
      {"failure", "\r\nNo RX data timeout\r\nBoot>", 2, 2},
      {"stray_success_line_before_the_failure",
       "Program was successful\r\nNo RX data timeout\r\nProgram was successful\r\nBoot>", 2, 2},
      {"success_inside_a_longer_line", "noise Program was successful\r\nBoot>", 0, 0},
      {"success_inside_then_failure", "xxProgram was successful\r\nNo RX data timeout\r\n", 2, 2},
      {"letter_case_folded", "\nPROGRAM WAS SUCCESSFUL\nboot>", 1, 1},
      {"prompt_alone", "\r\nBoot>", 0, 0},
      {"prompt_inside_a_line_decides_nothing", "Program was successful\r\nxBoot>", 0, 1},
      {"broken_off", "Program was succ\r\nessful\r\nBoot>", 0, 0},
  };
  for (const auto& c : cases) {
    VerdictMatcher matcher("Program was successful^No RX data timeout", "Boot>");
    int decided = 0;
    for (const char ch : c.received) {
      const int result = matcher.Feed(static_cast<unsigned char>(ch));
      // Only the first nonzero result is kept, but feeding goes on to the end, so Heard() is also
      // checked against lines that follow the decision. In the stray success case, the failure
      // stays the verdict although a success line and the prompt come after it.
      if (decided == 0) {
        decided = result;
      }
    }
    EXPECT_EQ(decided, c.decided) << c.name;
    EXPECT_EQ(matcher.Heard(), c.heard) << c.name;
  }
}

TEST(LineStartMatcherTest, OneMatchPerLineAndOnlyAtItsStart) {
  LineStartMatcher matcher("OK^OKAY");
  std::vector<int> matches;
  for (const char c : std::string("OKAY\r\nxOK\rOK OK\nOK")) {
    if (const int number = matcher.Feed(static_cast<unsigned char>(c)); number != 0) {
      matches.push_back(number);
    }
  }
  // The first line reports OK after two characters and stays quiet when OKAY completes. The line
  // starting with x gives nothing, a lone carriage return starts a new line, and the second OK on
  // that line is not reported, which leaves three matches.
  EXPECT_EQ(matches, (std::vector<int>{1, 1, 1}));
}

}  // namespace
}  // namespace zan
