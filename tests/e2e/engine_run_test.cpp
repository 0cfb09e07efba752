// The engine in-process, with a front end of the test's own, against a simulated modem: what the
// terminal cannot show or press (Start Over, the port rows after a flash step changed them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "payload/command_line.h"
#include "tests/e2e/support/in_process_fixture.h"

namespace zan::test {
namespace {

const char kStartUp[] = "ZAN 56K q3 flash utility initialized...";
const char kOneModem[] = "Press the FLASH! button to begin flashing the currently selected modem.";
const char kNoModem[] = "No modem found.";
const char kFound[] = "ZAN 56K q3 modem found.";

using Rows = std::array<std::string, 4>;

class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowRefusal(const std::string& text) override { refusals.push_back(text); }
  void CloseMainWindow() override { closed = true; }

  std::vector<std::string> errors;
  std::vector<std::string> refusals;
  bool closed = false;
};

class EngineRunTest : public InProcessFixture {
 protected:
  // Starts the engine as the window program does, counting the steps that have run.
  void Start() {
    engine_.SetCommandLine(command_line_);
    engine_.SetFrontEnd(&front_end_);
    engine_.Player().SetEnabled(false);
    QObject::connect(&engine_, &Engine::StepDone, [this](Step step) {
      const std::uint16_t state = StepNumber(step);
      ++steps_[state];
      if (state >= 1 && state <= 4) {
        rows_after_probe_.push_back(RowTexts());
      }
    });
    engine_.FormShow();
  }

  int Steps(std::uint16_t state) const { return steps_[state]; }

  platform::ComMap Mapping() {
    platform::ComMap com_map;
    com_map.SetDiscovery([this] { return discovered_; });
    return com_map;
  }

  Rows RowTexts() {
    Rows rows;
    for (int n = 1; n <= 4; ++n) {
      rows[static_cast<std::size_t>(n - 1)] = engine_.Model().RowText(n);
    }
    return rows;
  }

  // The devices the engine's mapping discovers where no ZANFLASH_COMn names one.
  std::vector<std::string> discovered_;
  Engine engine_{Mapping()};
  RecordingFrontEnd front_end_;
  std::vector<Rows> rows_after_probe_;

 private:
  std::array<int, 100> steps_{};
};

// The scan takes the machine's devices once; Start Over looks for them again, so that a modem
// plugged in since the last scan gets its row.
TEST_F(EngineRunTest, StartOverFindsAModemPluggedInSinceTheLastScan) {
  StartSim(1);
  for (int n = 1; n <= 4; ++n) {
    ::unsetenv(("ZANFLASH_COM" + std::to_string(n)).c_str());
  }
  Start();
  ASSERT_TRUE(RunUntil([this] { return Steps(99) == 1; }, 20000));  // no modem: the end
  EXPECT_EQ(RowTexts(), (Rows{kNoModem, kNoModem, kNoModem, kNoModem}));
  EXPECT_EQ(engine_.ComMapping().DevicePath(1), "");

  discovered_ = {ComPath(1)};
  EXPECT_EQ(engine_.ComMapping().DevicePath(1), "") << "the mapping stays as the scan saw it";
  engine_.Button4Click();
  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 1; }, 20000));
  EXPECT_EQ(engine_.ComMapping().DevicePath(1), ComPath(1));
  EXPECT_EQ(RowTexts(), (Rows{kFound, kNoModem, kNoModem, kNoModem}));
  EXPECT_TRUE(engine_.Model().Ticked(1));
}

// Start Over while resting in state 20 empties the rows and the log, unticks and disables the
// boxes, and the scan fills the rows again one port at a time; the modem count starts from 0
// again, so the log shows the one-modem line once more.
TEST_F(EngineRunTest, StartOverInState20RunsTheScanAgain) {
  StartSim(2);
  Start();
  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 1; }, 20000));
  ControlsModel& model = engine_.Model();
  const std::vector<std::string> log{kStartUp, "Device present on COM2.", kOneModem};
  const Rows found{kNoModem, kFound, kNoModem, kNoModem};
  EXPECT_EQ(model.LogLines(), log);
  EXPECT_EQ(RowTexts(), found);
  EXPECT_TRUE(model.Ticked(2));
  EXPECT_TRUE(model.BoxEnabled(2));
  EXPECT_TRUE(model.FlashEnabled());
  EXPECT_TRUE(model.StartOverEnabled());

  rows_after_probe_.clear();
  engine_.Button4Click();
  EXPECT_EQ(engine_.State().SequencerState, 0);
  EXPECT_EQ(RowTexts(), Rows{});
  EXPECT_TRUE(model.LogLines().empty());
  EXPECT_FALSE(model.FlashEnabled());
  EXPECT_FALSE(model.StartOverEnabled());
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(model.Ticked(n)) << n;
    EXPECT_FALSE(model.BoxEnabled(n)) << n;
  }

  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 2; }, 20000));
  EXPECT_EQ(model.LogLines(), log);
  EXPECT_EQ(RowTexts(), found);
  EXPECT_TRUE(model.Ticked(2));
  EXPECT_TRUE(model.BoxEnabled(2));
  EXPECT_TRUE(model.FlashEnabled());
  EXPECT_TRUE(model.StartOverEnabled());
  EXPECT_EQ(rows_after_probe_, (std::vector<Rows>{{kNoModem, "", "", ""},
                                                  {kNoModem, kFound, "", ""},
                                                  {kNoModem, kFound, kNoModem, ""},
                                                  found}));
  StopSims();
  EXPECT_EQ(Transcript(2),
            (std::vector<std::string>{"command AT", "command ATI3", "command AT", "command ATI3"}));
  EXPECT_TRUE(front_end_.errors.empty());
}

// A boot loader that does not answer AT{A}: the selected port's row says "No modem found." once
// more, the image file is gone, and the controls are those of the end of a flash run.
TEST_F(EngineRunTest, UnansweredHexProgrammingEmptiesThePortRow) {
  StartSim(2, {"--silent-on", "AT{A}"});
  Start();
  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 1; }, 20000));
  engine_.Button2Click();
  ASSERT_TRUE(RunUntil([this] { return Steps(99) == 1; }, 30000));
  ControlsModel& model = engine_.Model();
  EXPECT_EQ(RowTexts(), (Rows{kNoModem, kNoModem, kNoModem, kNoModem}));
  ASSERT_GE(model.LogLines().size(), 2u);
  EXPECT_EQ(model.LogLines()[model.LogLines().size() - 2], "Modem not responding -- aborting.");
  EXPECT_EQ(model.LogLines().back(), "Complete.");
  EXPECT_TRUE(model.Ticked(2));
  EXPECT_FALSE(model.BoxEnabled(2));
  EXPECT_FALSE(model.FlashEnabled());
  EXPECT_TRUE(model.StartOverEnabled());
  EXPECT_TRUE(model.QuitEnabled());
  EXPECT_FALSE(model.ProgressVisible());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(front_end_.errors.empty());
}

// Another release renamed over the program's file while the window rests before FLASH! changes
// nothing: the members come from the file opened at start-up, and the modem gets its image.
TEST_F(EngineRunTest, ReleaseRenamedOverBeforeFlashChangesNothing) {
  Workshop& workshop = Workshop::Get();
  ReleaseSpec big;
  big.main = Image::kBig;
  const std::string program = DriveC() + "/../program";
  const std::string other = DriveC() + "/../other";
  for (const auto& [from, to] : {std::pair{workshop.Release(ReleaseSpec{}), program},
                                 std::pair{workshop.Release(big), other}}) {
    std::ofstream(to, std::ios::binary) << ReadWholeFile(from);
  }
  command_line_ = {program, {}};
  StartSim(2);
  Start();
  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 1; }, 20000));
  ASSERT_EQ(std::rename(other.c_str(), program.c_str()), 0);
  engine_.Button2Click();
  ASSERT_TRUE(RunUntil([this] { return Steps(99) == 1; }, 60000));
  StopSims();
  EXPECT_EQ(engine_.Model().LogLines().back(), "Complete.");
  const std::vector<std::string> saved = SavedImages(2);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0] == workshop.ImageText(Image::kMain)) << "the modem got the other image";
  EXPECT_FALSE(engine_.InBootLoader());
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_TRUE(front_end_.errors.empty());
}

// Interrupted during the upload, the engine knows the modem is in its boot loader, stops the
// transfer, closes the port and removes the run's files.
TEST_F(EngineRunTest, InterruptDuringTheUploadStopsEverything) {
  StartSim(2, {"--baud", "115200"});
  Start();
  ASSERT_TRUE(RunUntil([this] { return Steps(20) == 1; }, 20000));
  engine_.Button2Click();
  ASSERT_TRUE(RunUntil([this] { return engine_.Protocol().InProgress(); }, 30000));
  EXPECT_TRUE(engine_.FlashRunning());
  EXPECT_TRUE(engine_.InBootLoader());
  engine_.Interrupt(SIGINT);
  EXPECT_FALSE(engine_.Protocol().InProgress());
  EXPECT_FALSE(engine_.Port().Open());
  EXPECT_EQ(engine_.Outcome().interrupted_by, SIGINT);
  EXPECT_TRUE(engine_.Outcome().left_in_boot_loader);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  // Nothing runs on afterwards.
  const std::size_t logged = engine_.Model().LogLines().size();
  RunUntil([] { return false; }, 600);
  EXPECT_EQ(engine_.Model().LogLines().size(), logged);
}

}  // namespace
}  // namespace zan::test
