#include "engine/controls_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/probe_reason_text.h"
#include "engine/qt_text.h"

namespace zan {
namespace {

class ControlsModelTest : public ::testing::Test {
 protected:
  ControlsModelTest() {
    QObject::connect(&model_, &ControlsModel::checkBoxClicked,
                     [this](int n) { clicks_.push_back(n); });
  }

  // Scan over, boxes of matching ports enabled, as the sequencer leaves them in state 20.
  void RestingWithBoxes(std::initializer_list<int> enabled) {
    run_state_.SequencerState = 20;
    for (int n : enabled) {
      model_.SetBoxEnabled(n, true);
    }
  }

  std::vector<int> TickedBoxes() const {
    std::vector<int> ticked;
    for (int n = 1; n <= ControlsModel::kRows; ++n) {
      if (model_.Ticked(n)) {
        ticked.push_back(n);
      }
    }
    return ticked;
  }

  RunState run_state_;
  ControlsModel model_{run_state_};
  std::vector<int> clicks_;
};

TEST_F(ControlsModelTest, StartsAsTheWindowAppears) {
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    EXPECT_EQ(model_.RowText(n), "");
    EXPECT_EQ(model_.RowReason(n), "");
    EXPECT_FALSE(model_.Ticked(n));
    EXPECT_FALSE(model_.BoxEnabled(n));
  }
  EXPECT_FALSE(model_.FlashEnabled());
  EXPECT_FALSE(model_.StartOverEnabled());
  EXPECT_TRUE(model_.QuitEnabled());
  EXPECT_EQ(model_.Label6Caption(), "Modem Type Installed");
  EXPECT_FALSE(model_.ProgressVisible());
  EXPECT_EQ(model_.GaugeMax(), 100);
  EXPECT_EQ(model_.GaugeProgress(), 0);
  EXPECT_TRUE(model_.LogLines().empty());
  EXPECT_EQ(model_.HighestTicked(), 0);
}

TEST_F(ControlsModelTest, ProgramTickRunsTheClickRuleAndUnticksTheOthers) {
  // The scan ticks each matching port as it finds it: COM2, then COM4.
  run_state_.SequencerState = 2;
  model_.SetTicked(2, true);
  EXPECT_EQ(clicks_, std::vector<int>({2}));
  run_state_.SequencerState = 4;
  model_.SetTicked(4, true);
  // Box 4's click runs first, and unticking box 2 runs box 2's click.
  EXPECT_EQ(clicks_, std::vector<int>({2, 4, 2}));
  EXPECT_EQ(TickedBoxes(), std::vector<int>({4}));
  EXPECT_EQ(model_.HighestTicked(), 4);
  // During the scan FLASH! stays off although a box is ticked.
  EXPECT_FALSE(model_.FlashEnabled());

  // Setting the state a box already has is no change: no click.
  model_.SetTicked(4, true);
  model_.SetTicked(1, false);
  EXPECT_EQ(clicks_, std::vector<int>({2, 4, 2}));
}

TEST_F(ControlsModelTest, FlashFollowsTheTickedBoxAndTheSequencerState) {
  struct Case {
    std::uint16_t state;
    bool ticked;
    bool flash;
  };
  const Case cases[] = {
      {0, true, false}, {4, true, false},  {5, true, true},    {20, true, true},
      {99, true, true}, {5, false, false}, {20, false, false}, {150, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " ticked " << c.ticked);
    model_.UntickAll();
    run_state_.SequencerState = c.state;
    if (c.ticked) {
      model_.SetTicked(3, true);
    }
    model_.UpdateFlashButton();
    EXPECT_EQ(model_.FlashEnabled(), c.flash);
  }
}

TEST_F(ControlsModelTest, UserClicksToggleOnlyEnabledBoxes) {
  RestingWithBoxes({1, 3});
  QSignalSpy buttons(&model_, &ControlsModel::buttonsChanged);

  EXPECT_FALSE(model_.UserClick(2));  // a port that did not match
  EXPECT_TRUE(clicks_.empty());
  EXPECT_TRUE(TickedBoxes().empty());

  EXPECT_TRUE(model_.UserClick(1));
  EXPECT_TRUE(model_.FlashEnabled());
  EXPECT_TRUE(model_.UserClick(3));  // ticking 3 while 1 is ticked leaves only 3
  EXPECT_EQ(TickedBoxes(), std::vector<int>({3}));
  EXPECT_TRUE(model_.FlashEnabled());
  EXPECT_EQ(clicks_, std::vector<int>({1, 3, 1}));

  EXPECT_TRUE(model_.UserClick(3));  // clicking the ticked box unticks it
  EXPECT_TRUE(TickedBoxes().empty());
  EXPECT_FALSE(model_.FlashEnabled());
  // FLASH! went on once and off once.
  EXPECT_EQ(buttons.count(), 2);

  model_.SetAllBoxesEnabled(false);
  EXPECT_FALSE(model_.UserClick(1));
  EXPECT_TRUE(TickedBoxes().empty());
}

TEST_F(ControlsModelTest, UntickAllGoesInOrderAndOutOfRangeRowsAreIgnored) {
  RestingWithBoxes({1, 2, 3, 4});
  model_.SetTicked(2, true);
  clicks_.clear();
  model_.UntickAll();
  EXPECT_EQ(clicks_, std::vector<int>({2}));  // only the box that changed runs its click
  EXPECT_FALSE(model_.FlashEnabled());

  QSignalSpy rows(&model_, &ControlsModel::rowChanged);
  for (int n : {0, 5, -1}) {
    model_.SetTicked(n, true);
    model_.SetBoxEnabled(n, true);
    model_.SetRowText(n, "x");
    EXPECT_FALSE(model_.UserClick(n));
    EXPECT_FALSE(model_.Ticked(n));
    EXPECT_EQ(model_.RowText(n), "");
  }
  EXPECT_EQ(rows.count(), 0);
  EXPECT_EQ(clicks_.size(), 1U);
}

TEST_F(ControlsModelTest, RowTextCarriesItsReason) {
  QSignalSpy rows(&model_, &ControlsModel::rowChanged);
  model_.SetRowText(3, "No modem found.", ProbeReasonText(ProbeReason::kBusy));
  EXPECT_EQ(model_.RowText(3), "No modem found.");
  EXPECT_EQ(model_.RowReason(3), "busy: held by another program");
  ASSERT_EQ(rows.count(), 1);
  EXPECT_EQ(rows.takeFirst().at(0).toInt(), 3);

  // A later text replaces the reason with its own.
  model_.SetRowText(3, "ZAN 56K q3 modem found.");
  EXPECT_EQ(model_.RowReason(3), "");
  model_.SetRowReason(3, "no such device");
  EXPECT_EQ(model_.RowReason(3), "no such device");
  // No change, no signal.
  model_.SetRowText(3, "ZAN 56K q3 modem found.", "no such device");
  EXPECT_EQ(rows.count(), 2);
}

TEST(ProbeReasonTextTest, EveryReasonButNoneHasWords) {
  EXPECT_EQ(ProbeReasonText(ProbeReason::kNone), "");
  EXPECT_EQ(ProbeReasonText(ProbeReason::kNoSuchDevice), "no such device");
  EXPECT_EQ(ProbeReasonText(ProbeReason::kNotSerial), "not a serial device");
  EXPECT_EQ(ProbeReasonText(ProbeReason::kPermissionDenied),
            "permission denied (ask the device's owner for access)");
  EXPECT_EQ(ProbeReasonText(ProbeReason::kBusy), "busy: held by another program");
  for (ProbeReason r :
       {ProbeReason::kPortFailed, ProbeReason::kNothingAnswered, ProbeReason::kNoStartAnswer}) {
    EXPECT_FALSE(ProbeReasonText(r).empty());
  }
}

// The hint names the device's own owner and group; "dialout" only where that is the group.
TEST(ProbeReasonTextTest, PermissionNamesTheDevicesOwnerAndGroup) {
  const struct {
    std::optional<std::string> owner;
    std::optional<std::string> group;
    const char* words;
  } cases[] = {
      {"root", "dialout", "permission denied (owner root, group dialout: join the dialout group)"},
      {"root", "root", "permission denied (owner root, group root: ask root for access)"},
      {"lab", "uucp", "permission denied (owner lab, group uucp: ask lab for access)"},
      {std::nullopt, std::nullopt, "permission denied (ask the device's owner for access)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PermissionReasonText(c.owner, c.group), c.words);
  }
}

TEST_F(ControlsModelTest, GaugeKeepsWithinZeroAndItsMaximum) {
  QSignalSpy gauge(&model_, &ControlsModel::gaugeChanged);
  model_.SetGaugeMax(20000);
  model_.AddGaugeProgress(8191);
  EXPECT_EQ(model_.GaugeProgress(), 8191);
  EXPECT_EQ(model_.GaugePercent(), 40);  // 40.955 rounded down
  model_.AddGaugeProgress(8191);
  model_.AddGaugeProgress(8191);  // more reports than the file has blocks
  EXPECT_EQ(model_.GaugeProgress(), 20000);
  EXPECT_EQ(model_.GaugePercent(), 100);
  model_.AddGaugeProgress(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(model_.GaugeProgress(), 20000);
  model_.SetGaugeProgress(-7);
  EXPECT_EQ(model_.GaugeProgress(), 0);
  model_.AddGaugeProgress(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(model_.GaugeProgress(), 0);

  // A lower maximum pulls the progress down with it; a negative one counts as 0.
  model_.SetGaugeProgress(15000);
  model_.SetGaugeMax(10000);
  EXPECT_EQ(model_.GaugeProgress(), 10000);
  model_.SetGaugeMax(-1);
  EXPECT_EQ(model_.GaugeMax(), 0);
  EXPECT_EQ(model_.GaugeProgress(), 0);
  EXPECT_EQ(model_.GaugePercent(), 0);
  const int changes = gauge.count();
  model_.SetGaugeProgress(0);  // no change, no signal
  EXPECT_EQ(gauge.count(), changes);
}

TEST_F(ControlsModelTest, LogKeepsLinesInOrderAsBytes) {
  QSignalSpy added(&model_, &ControlsModel::logLineAdded);
  QSignalSpy cleared(&model_, &ControlsModel::logCleared);
  model_.LogEvent("Complete.");
  model_.LogEvent("Mod\xE8le inconnu");  // Windows-1252 bytes stay as they are
  model_.LogEvent("");
  ASSERT_EQ(model_.LogLines().size(), 3U);
  EXPECT_EQ(model_.LogLines()[1], "Mod\xE8le inconnu");
  ASSERT_EQ(added.count(), 3);
  EXPECT_EQ(added.at(2).at(0).toInt(), 2);
  EXPECT_EQ(FromWin1252(model_.LogLines()[1]), QString::fromUtf8("Mod\u00E8le inconnu"));

  model_.ClearLog();
  EXPECT_TRUE(model_.LogLines().empty());
  EXPECT_EQ(cleared.count(), 1);
  model_.LogEvent("again");
  EXPECT_EQ(added.last().at(0).toInt(), 0);
}

TEST_F(ControlsModelTest, ButtonsAndCaptionsSignalOnlyChanges) {
  QSignalSpy buttons(&model_, &ControlsModel::buttonsChanged);
  QSignalSpy label6(&model_, &ControlsModel::label6Changed);
  QSignalSpy progress(&model_, &ControlsModel::progressVisibleChanged);
  model_.SetQuitEnabled(true);
  model_.SetStartOverEnabled(false);
  model_.SetFlashEnabled(false);
  EXPECT_EQ(buttons.count(), 0);
  model_.SetQuitEnabled(false);
  model_.SetStartOverEnabled(true);
  EXPECT_EQ(buttons.count(), 2);
  EXPECT_FALSE(model_.QuitEnabled());
  EXPECT_TRUE(model_.StartOverEnabled());

  model_.SetLabel6Caption("Tipi Di Modem Installato");
  model_.SetLabel6Caption("Tipi Di Modem Installato");
  EXPECT_EQ(label6.count(), 1);
  model_.SetProgressVisible(true);
  model_.SetProgressVisible(true);
  EXPECT_EQ(progress.count(), 1);
  EXPECT_TRUE(model_.ProgressVisible());
}

// Only the Italian column changes the heading, and nothing sets the English one back.
TEST_F(ControlsModelTest, TheItalianLanguageRenamesLabel6ForGood) {
  for (const int language : {0, 1, 2, 3, 5, 6, 255}) {
    model_.ApplyLanguage(language);
    EXPECT_EQ(model_.Label6Caption(), "Modem Type Installed") << language;
  }
  model_.ApplyLanguage(4);
  EXPECT_EQ(model_.Label6Caption(), "Tipi Di Modem Installato");
  model_.ApplyLanguage(1);
  EXPECT_EQ(model_.Label6Caption(), "Tipi Di Modem Installato");
}

}  // namespace
}  // namespace zan
