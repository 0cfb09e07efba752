// The flash states of the sequencer: from FLASH! (21) through the boot-code and main-code
// phases, the verdicts, the restart of the modem code and the profile rewrite (21 to 95).
#include "engine/engine.h"

#include <exception>

#include "modem/flash_steps.h"
#include "payload/config.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "platform/clock.h"
#include "platform/places.h"

namespace zan {

void Engine::DisableControlsForFlash() {
  model_.SetQuitEnabled(false);
  model_.SetFlashEnabled(false);
  model_.SetStartOverEnabled(false);
  model_.SetAllBoxesEnabled(false);
}

// The highest-numbered ticked box decides; with none ticked the port stays as it was.
void Engine::ChoosePortFromBoxes() {
  const int ticked = model_.HighestTicked();
  if (ticked != 0) {
    state_.SelectedPort = static_cast<std::uint8_t>(ticked);
  }
}

// State 21: the country check, then the boot-code or the main-code phase.
void Engine::CountryCheckStep() {
  timer1_.stop();
  outcome_ = RunOutcome{};
  outcome_.flash_started = true;
  flash_running_ = true;
  DisableControlsForFlash();
  ChoosePortFromBoxes();
  CheckModemCountry(*this);
  if (state_.CountryMismatch == 1) {
    EndIncompatible();
    return;
  }
  const bool boot_phase =
      Published.BootLength > 0 && (!Published.BootModel.empty() || TrailerConfig.IgnoreModel);
  SetStateAndStartTimer(boot_phase ? 22 : 52);
}

// States 25 (image 1, boot code) and 55 (image 2, main code): into the boot loader, the model
// check, the switch to Intel HEX programming. Every failure exit deletes the image file at once,
// and a main image that the modem does not need leaves the boot loader as the boot image does.
void Engine::BootLoaderStep(int image) {
  timer1_.stop();
  if (image == 2) {
    DisableControlsForFlash();
    ChoosePortFromBoxes();
  }
  port_.SetBaud(platform::ComPort::kBaud);
  if (!EnterBootLoader(*this)) {
    outcome_.failure = FlashFailure::kBootLoader;
    DeleteImageFile();
    SetStateAndStartTimer(99);
    return;
  }
  in_boot_loader_ = true;
  if (!CheckUpdateNeeded(*this, image)) {
    outcome_.image[static_cast<std::size_t>(image)].not_needed = true;
    DeleteImageFile();
    ResumeModemCode(*this);
    in_boot_loader_ = false;
    SetStateAndStartTimer(image == 1 ? 50 : 99);
    return;
  }
  if (!StartHexProgramming(*this)) {
    outcome_.failure = FlashFailure::kHexProgramming;
    DeleteImageFile();
    SetStateAndStartTimer(99);
    return;
  }
  SetStateAndStartTimer(image == 1 ? 30 : 60);
  model_.SetProgressVisible(true);
}

// States 40 and 70: the boot loader's verdict on the image just uploaded.
void Engine::VerdictStep(int image) {
  timer1_.stop();
  // What arrived before the image's last block left (line noise, a late echo) is no answer to
  // the upload.
  port_.DropReceivedBefore(protocol_.ReceivedBeforeTheEnd());
  const ProgrammingResult result = WaitProgrammingResult(*this, image);
  // "OK" (command mode) and "Starting" say the modem code runs; "Corrupt" or silence leave the
  // modem in its boot loader.
  in_boot_loader_ = result.start_answer != 1 && result.start_answer != 2;
  ImageOutcome& done = outcome_.image[static_cast<std::size_t>(image)];
  done.verdict = result.verdict;
  done.start_answer = result.start_answer;
  if (image == 1) {
    platform::Delay(1000);
    if (state_.BootLoaderAnswered == 1) {
      SetStateAndStartTimer(50);
    } else {
      state_.SequencerState = 95;
      DeleteImageFile();
      timer1_.start();
    }
    return;
  }
  outcome_.main_verdict = result.verdict != 0 ? result.verdict : echo_verdict_heard_;
  outcome_.main_start_answer = result.start_answer;
  done.verdict = outcome_.main_verdict;
  echo_verdict_.reset();
  echo_verdict_heard_ = 0;
  SetStateAndStartTimer(90);
}

// State 50: the boot image is done with; on to the main member, if there is one.
void Engine::BootDoneStep() {
  timer1_.stop();
  DeleteImageFile();
  state_.SequencerState = Published.MainLength > 0 ? 52 : 99;
  model_.SetGaugeProgress(0);
  timer1_.start();
}

// State 90: rewrite the stored profiles and reset the modem.
void Engine::ResetStep() {
  timer1_.stop();
  DeleteImageFile();
  if (DebugMode) {
    Log(11);
  }
  Log(12);
  RewriteNvramTemplates(*this);
  SetStateAndStartTimer(99);
}

// State 95: the modem code did not start again after the boot image.
void Engine::FailureStep() {
  timer1_.stop();
  if (DebugMode) {
    Log(13);
  }
  SetStateAndStartTimer(99);
}

// The modem belongs to none of the build's countries: sound, refusal, and the program ends.
// The sound is no more than that: a system that cannot play it, or a sound file that cannot be
// written, still shows the refusal and ends.
void Engine::EndIncompatible() {
  outcome_.incompatible = true;
  bool have_sound = true;
  try {
    ExtractSound([this](const std::string& line) { LogEvent(line); });
  } catch (const std::exception&) {
    have_sound = false;
  }
  if (have_sound && player_.Open(platform::MapProgramPath(kSoundFileName))) {
    player_.Play();
  }
  if (front_end_ != nullptr) {
    front_end_->ShowRefusal(kRefusalText);
  }
  player_.Release();
  RemoveTempFile(kSoundFileName);
  if (front_end_ != nullptr) {
    front_end_->CloseMainWindow();
  }
}

}  // namespace zan
