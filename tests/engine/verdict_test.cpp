// The closing verdict on outcomes that the whole runs do not all reach: the failures inside a
// flash run, an error before it, and the interrupted run of the signal path.
#include "engine/verdict.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "engine/controls_model.h"
#include "payload/config.h"

namespace zan {
namespace {

class VerdictTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZANFLASH_COM2", "/dev/ttyUSB3", 1);
    state_.SelectedPort = 2;
    saved_ = Published;
    Published.MainLength = 27758;  // a release with main code
  }
  void TearDown() override {
    ::unsetenv("ZANFLASH_COM2");
    Published = saved_;
  }

  RunState state_;
  ControlsModel model_{state_};
  TPublishedConfig saved_;
};

TEST_F(VerdictTest, AFlashRunThatFailedSaysWhereAndWhy) {
  struct Case {
    const char* what;
    FlashRecord outcome;
    int status;
    std::string text;
  };
  FlashRecord uploaded;
  uploaded.flash_started = true;
  uploaded.image[2].uploaded = true;
  uploaded.image[2].bytes = 100;

  FlashRecord broke_off = uploaded;
  broke_off.image[2].upload_failed = true;
  FlashRecord no_verdict = uploaded;
  FlashRecord not_started = uploaded;
  not_started.image[2].verdict = 1;
  not_started.image[2].start_answer = 3;
  FlashRecord flashed = not_started;
  flashed.image[2].start_answer = 2;
  FlashRecord no_boot_loader;
  no_boot_loader.flash_started = true;
  no_boot_loader.failure = FlashFailure::kBootLoader;
  // The boot image needed and flashed, then the main image's boot loader entry failed.
  FlashRecord second_entry = flashed;
  second_entry.image[1] = flashed.image[2];
  second_entry.image[2] = ImageOutcome{};
  second_entry.failure = FlashFailure::kBootLoader;
  FlashRecord no_image;
  no_image.flash_started = true;
  // The boot image was not needed, and the main image could not be unpacked.
  FlashRecord boot_not_needed = no_image;
  boot_not_needed.image[1].not_needed = true;
  FlashRecord up_to_date = boot_not_needed;
  up_to_date.image[2].not_needed = true;
  FlashRecord error = uploaded;
  error.error = "a file could not be written";
  FlashRecord unplugged = broke_off;
  unplugged.error = "COM2 (/dev/ttyUSB3): the device went away";

  const Case cases[] = {
      {"upload broke off", broke_off, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the upload of the main image did not complete (the "
       "port failed or stalled)"},
      {"no verdict", no_verdict, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the boot loader gave no verdict on the main image"},
      {"code did not start", not_started, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the modem code did not start after the main image "
       "(the boot loader answered \"Corrupt\")"},
      {"no boot loader", no_boot_loader, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the modem did not enter its boot loader (no \"Boot>\" "
       "prompt, or the port could not be opened); nothing was programmed"},
      {"second entry failed", second_entry, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the modem did not enter its boot loader (no \"Boot>\" "
       "prompt, or the port could not be opened)"},
      {"error", error, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: a file could not be written"},
      {"unplugged", unplugged, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the upload of the main image did not complete: the "
       "device went away"},
      {"no image", no_image, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the firmware image could not be taken from the "
       "release (see the event log); nothing was programmed"},
      {"boot not needed, main image lost", boot_not_needed, Verdict::kFailed,
       "COM2 (/dev/ttyUSB3): flash failed: the firmware image could not be taken from the "
       "release (see the event log); nothing was programmed"},
      {"up to date", up_to_date, Verdict::kNothingToDo,
       "COM2 (/dev/ttyUSB3): up to date: the modem needs no update; nothing was programmed"},
      {"flashed", flashed, Verdict::kFlashed,
       "COM2 (/dev/ttyUSB3): flashed main image 100 bytes in 2.5 s; the modem code started"},
  };
  for (const Case& c : cases) {
    const Verdict verdict = JudgeRun(c.outcome, state_, model_, true, 2.5);
    EXPECT_EQ(verdict.exit_status, c.status) << c.what;
    EXPECT_EQ(verdict.text, c.text) << c.what;
  }
  // A release without main code whose boot image the modem does not need: up to date.
  Published.MainLength = 0;
  EXPECT_EQ(JudgeRun(boot_not_needed, state_, model_, true, 1.0).exit_status,
            Verdict::kNothingToDo);
}

TEST_F(VerdictTest, AnErrorBeforeTheRunIsStatus4) {
  FlashRecord outcome;
  outcome.error = "the release cannot be read";
  const Verdict verdict = JudgeRun(outcome, state_, model_, true, 0.0);
  EXPECT_EQ(verdict.exit_status, Verdict::kError);
  EXPECT_EQ(verdict.text, "stopped before the run: the release cannot be read");
}

TEST_F(VerdictTest, AnInterruptedRunSaysWhetherTheModemIsInItsBootLoader) {
  const Verdict in_boot = Verdict::Interrupted(SIGINT, true, 2);
  EXPECT_EQ(in_boot.exit_status, 130);
  EXPECT_EQ(in_boot.text,
            "COM2 (/dev/ttyUSB3): interrupted by SIGINT; the modem was left in its boot loader: "
            "run the flash again to give it its code");
  const Verdict term = Verdict::Interrupted(SIGTERM, false, 2);
  EXPECT_EQ(term.exit_status, 143);
  EXPECT_EQ(term.text,
            "COM2 (/dev/ttyUSB3): interrupted by SIGTERM; the modem was not left in its boot "
            "loader");
  const Verdict hang_up = Verdict::Interrupted(SIGHUP, false, 0);
  EXPECT_EQ(hang_up.exit_status, 129);
  EXPECT_EQ(hang_up.text, "interrupted by SIGHUP; the modem was not left in its boot loader");
}

}  // namespace
}  // namespace zan
