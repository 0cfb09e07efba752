/*
 * Checks the sequencer's step table as plain data, without running an engine or touching a port.
 * One hand-written list of steps drives the checks of numbers and names, in both directions: each
 * listed step must have a row and a number, and no other number in the tested range may have a
 * step. A small lookup follows a row's exits, and whole scan and flash runs are replayed by
 * applying it again and again. The last test checks which port or image the rows name for the
 * steps that work on one.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/step.h"

namespace zan {
namespace {

using Result = Engine::StepResult;

// A step added to the engine has to be added here too. If its number is at most 200 and it is
// missing from this list, the test of numbers without a step fails, because StepOf knows a number
// the list doesn't.
const Step kAllSteps[] = {
    Step::kStartUp,        Step::kProbeCom1,       Step::kProbeCom2,      Step::kProbeCom3,
    Step::kProbeCom4,      Step::kScanReport,      Step::kRest,           Step::kFlashPressed,
    Step::kCopyBootMember, Step::kUnpackBootImage, Step::kBootLoaderBoot, Step::kUploadBoot,
    Step::kVerdictBoot,    Step::kBootDone,        Step::kCopyMainMember, Step::kUnpackMainImage,
    Step::kBootLoaderMain, Step::kUploadMain,      Step::kVerdictMain,    Step::kResetModem,
    Step::kBootFailure,    Step::kFinal,
};

// Reads the exit for a result straight from the step's row. kHold has no exit of its own: it
// leaves the switch and the step stays where it is.
Step After(Step step, Result result) {
  const Engine::StepRow& row = Engine::RowOf(step);
  switch (result) {
    case Result::kNext:
      return row.next;
    case Result::kOther:
      return row.other;
    case Result::kFailed:
      return row.failed;
    case Result::kHold:
      break;
  }
  return step;
}

TEST(StepTable, EveryStepHasOneRowANumberAndASnakeCaseName) {
  std::set<std::string> names;
  for (const Step step : kAllSteps) {
    const std::uint16_t number = StepNumber(step);
    SCOPED_TRACE(number);
    EXPECT_EQ(Engine::RowOf(step).step, step);
    // This has to stop the test, not just record a failure, because the next line dereferences the
    // optional.
    ASSERT_TRUE(StepOf(number).has_value());
    EXPECT_EQ(*StepOf(number), step);
    const std::string name = StepName(step);
    ASSERT_FALSE(name.empty());
    for (const char c : name) {
      // The cast matters: islower and isdigit are undefined for a negative char other than EOF.
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                  std::isdigit(static_cast<unsigned char>(c)) || c == '_')
          << name;
    }
    // insert reports false in second when the name is already in the set, which is how two steps
    // sharing a name are caught.
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  EXPECT_EQ(std::string(StepName(Step::kProbeCom3)), "probe_com3");
  EXPECT_EQ(std::string(StepName(Step::kFinal)), "final");
}

TEST(StepTable, NumbersWithoutAStepHaveNoRow) {
  std::set<std::uint16_t> known;
  for (const Step step : kAllSteps) {
    known.insert(StepNumber(step));
  }
  // Checked both ways: a listed number must yield a step and an unlisted one must not. Number 6,
  // for example, is in no road below, but passes only if the list and StepOf agree on it.
  for (std::uint16_t number = 0; number <= 200; ++number) {
    EXPECT_EQ(StepOf(number).has_value(), known.count(number) == 1) << number;
  }
  // The stopped state is a number the engine can show without any step behind it, so it must not
  // be turned into one.
  EXPECT_FALSE(StepOf(kStateStopped).has_value());
}

// The roads through the sequencer, each a start and the outcomes of its steps in turn.
TEST(StepTable, OutcomesLeadAlongTheRoadsOfAScanAndAFlashRun) {
  struct Road {
    const char* what;
    Step start;
    std::vector<Result> results;
    // Kept as numbers, not as Step values, so that a road also pins the numbering. From
    // kFlashPressed, kNext must lead to 22, while kOther passes over the boot image and leads to
    // 52.
    std::vector<std::uint16_t> steps;  // the steps entered after the start, in order
  };
  const Road roads[] = {
      {"scan with a modem",
       Step::kStartUp,
       {Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext},
       {1, 2, 3, 4, 5, 20}},
      {"scan without a modem", Step::kScanReport, {Result::kOther}, {99}},
      {"flash with a boot member",
       Step::kFlashPressed,
       {Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext,
        Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext,
        Result::kNext},
       {22, 24, 25, 30, 40, 50, 52, 54, 55, 60, 70, 90, 99}},
      {"flash without a boot member",
       Step::kFlashPressed,
       {Result::kOther, Result::kNext, Result::kNext, Result::kNext, Result::kNext, Result::kNext,
        Result::kNext},
       {52, 54, 55, 60, 70, 90, 99}},
      {"boot image not needed", Step::kBootLoaderBoot, {Result::kOther, Result::kNext}, {50, 52}},
      {"no answer to the start request after the boot image",
       Step::kVerdictBoot,
       {Result::kOther, Result::kNext},
       {95, 99}},
      {"boot-only release", Step::kBootDone, {Result::kOther}, {99}},
      {"main image not needed", Step::kBootLoaderMain, {Result::kOther}, {99}},
      {"boot member cannot be copied", Step::kCopyBootMember, {Result::kFailed}, {99}},
      {"main image is no Intel HEX", Step::kUnpackMainImage, {Result::kFailed}, {99}},
      {"modem refuses the boot loader", Step::kBootLoaderBoot, {Result::kFailed}, {99}},
      {"modem refuses programming", Step::kBootLoaderMain, {Result::kFailed}, {99}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    std::vector<std::uint16_t> steps;
    Step step = road.start;
    // Each result is applied to the step the one before led to, so a single wrong exit also shifts
    // the rest of the road. For kVerdictBoot, kOther gives 95 and kNext from there gives 99.
    for (const Result result : road.results) {
      step = After(step, result);
      steps.push_back(StepNumber(step));
    }
    EXPECT_EQ(steps, road.steps);
  }
}

TEST(StepTable, ProbeStepsWorkOnTheirOwnPortAndImageStepsOnTheirOwnImage) {
  for (int n = 1; n <= 4; ++n) {
    // The cast relies on the four probe steps being numbered 1 to 4, the same as their ports.
    // Renumbering them breaks this line as well as the scan road.
    EXPECT_EQ(Engine::RowOf(static_cast<Step>(n)).port, n);
  }
  // Image 1 is the boot image and image 2, below, the main one. A wrong number in a row would make
  // a step work on the other image.
  for (const Step step : {Step::kCopyBootMember, Step::kUnpackBootImage, Step::kBootLoaderBoot,
                          Step::kUploadBoot, Step::kVerdictBoot}) {
    EXPECT_EQ(Engine::RowOf(step).image, 1) << StepName(step);
  }
  for (const Step step : {Step::kCopyMainMember, Step::kUnpackMainImage, Step::kBootLoaderMain,
                          Step::kUploadMain, Step::kVerdictMain}) {
    EXPECT_EQ(Engine::RowOf(step).image, 2) << StepName(step);
  }
}

}  // namespace
}  // namespace zan
