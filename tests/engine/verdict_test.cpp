// The closing verdict: the run's one outcome rendered as its line and status, and the refusal of
// a port that cannot be flashed. The outcomes themselves are the business of run_outcome_test.
#include "engine/verdict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/engine/run_script.h"

namespace zan {
namespace {

TEST(VerdictTest, TheClosingVerdictIsTheOutcomesLineAndStatus) {
  const RunOutcome flashed = DeriveOutcome(testing_events::RunScript::Flashed().events);
  const Verdict verdict = ClosingVerdict(flashed);
  EXPECT_EQ(verdict.exit_status, Verdict::kFlashed);
  EXPECT_EQ(verdict.text, OutcomeText(flashed));
  EXPECT_EQ(verdict.text.rfind("COM1 (/dev/ttyUSB0): flashed main image 1000 bytes", 0), 0u)
      << verdict.text;
}

TEST(VerdictTest, APortThatCannotBeFlashedIsStatus4) {
  const Verdict verdict = Verdict::NotSelectable(2, "/dev/ttyUSB3");
  EXPECT_EQ(verdict.exit_status, Verdict::kError);
  EXPECT_EQ(verdict.text, "COM2 (/dev/ttyUSB3) has no modem that can be flashed; nothing was done");
  EXPECT_EQ(Verdict::NotSelectable(3, "").text,
            "COM3 (no device) has no modem that can be flashed; nothing was done");
}

}  // namespace
}  // namespace zan
