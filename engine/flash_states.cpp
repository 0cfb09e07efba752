// The flash steps of the sequencer: from FLASH! through the boot-code and main-code phases, the
// verdicts, the restart of the modem code and the profile rewrite.
#include "engine/engine.h"

#include <exception>

#include "modem/command_channel.h"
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

// The country check, then the boot-code phase (next) or the main-code phase (other).
Engine::StepResult Engine::CountryCheckStep(const StepRow& /*row*/) {
  outcome_ = FlashRecord{};
  outcome_.flash_started = true;
  flash_running_ = true;
  DisableControlsForFlash();
  ChoosePortFromBoxes();
  CheckModemCountry(*this);
  RecordCountry();
  if (state_.CountryMismatch == 1) {
    EndIncompatible();
    return StepResult::kHold;
  }
  const bool boot_phase =
      config_.Published.BootLength > 0 &&
      (!config_.Published.BootModel.empty() || config_.TrailerConfig.IgnoreModel);
  return boot_phase ? StepResult::kNext : StepResult::kOther;
}

// Copies the row's member out of the program's file; a member that cannot be taken out fails.
Engine::StepResult Engine::CopyMemberStep(const StepRow& row) {
  const bool copied =
      ExtractMember(row.image == 1 ? MemberKind::kBoot : MemberKind::kMain, members_, config_,
                    [this](const std::string& line) { LogEvent(line); });
  return copied ? StepResult::kNext : StepResult::kFailed;
}

// Expands the row's member into its image; an image that is no Intel HEX text fails.
Engine::StepResult Engine::UnpackMemberStep(const StepRow& row) {
  const bool unpacked =
      UnpackMember(row.image == 1 ? MemberKind::kBoot : MemberKind::kMain, members_, config_,
                   [this](const std::string& line) { LogEvent(line); });
  return unpacked ? StepResult::kNext : StepResult::kFailed;
}

// For the row's image (1 boot code, 2 main code): into the boot loader, the model check, the
// switch to Intel HEX programming. Every failure exit deletes the image file at once, and a main
// image that the modem does not need leaves the boot loader as the boot image does; an image
// that is not needed is the row's other outcome.
Engine::StepResult Engine::BootLoaderStep(const StepRow& row) {
  const int image = row.image;
  if (image == 2) {
    DisableControlsForFlash();
    ChoosePortFromBoxes();
  }
  port_.SetBaud(platform::ComPort::kBaud);
  if (!EnterBootLoader(*this)) {
    ImageEvent failed;
    failed.kind = image == 1 ? ImageKind::kBoot : ImageKind::kMain;
    failed.failure = ImageFailure::kBootLoader;
    RecordImage(failed);
    outcome_.failure = FlashFailure::kBootLoader;
    DeleteImageFile();
    return StepResult::kFailed;
  }
  in_boot_loader_ = true;
  const bool needed = CheckUpdateNeeded(*this, image);
  if (!config_.TrailerConfig.IgnoreModel) {
    image_model_[static_cast<std::size_t>(image)] = AnswerLine(LastAnswerHeard(), "ATI0");
  }
  if (!needed) {
    ImageEvent refused;
    refused.kind = image == 1 ? ImageKind::kBoot : ImageKind::kMain;
    refused.bytes = members_.image_size;
    refused.needed = false;
    RecordImage(refused);  // still in the boot loader: the way out follows
    outcome_.image[static_cast<std::size_t>(image)].not_needed = true;
    DeleteImageFile();
    ResumeModemCode(*this);
    in_boot_loader_ = false;
    return StepResult::kOther;
  }
  if (!StartHexProgramming(*this)) {
    ImageEvent failed;
    failed.kind = image == 1 ? ImageKind::kBoot : ImageKind::kMain;
    failed.bytes = members_.image_size;
    failed.failure = ImageFailure::kHexProgramming;
    RecordImage(failed);
    outcome_.failure = FlashFailure::kHexProgramming;
    DeleteImageFile();
    return StepResult::kFailed;
  }
  model_.SetProgressVisible(true);
  return StepResult::kNext;
}

// The boot loader's verdict on the image just uploaded. After the boot image, a boot loader that
// gave no usable answer to the start request is the row's other outcome.
Engine::StepResult Engine::VerdictStep(const StepRow& row) {
  const int image = row.image;
  // What arrived while part of the image had not left (line noise, a late echo) is no answer to
  // the upload.
  port_.DropReceivedBefore(protocol_.ReceivedBeforeTheEnd());
  const ProgrammingResult result = WaitProgrammingResult(*this, image);
  // "OK" (command mode) and "Starting" say the modem code runs; "Corrupt" or silence leave the
  // modem in its boot loader.
  in_boot_loader_ = result.start_answer != 1 && result.start_answer != 2;
  ImageOutcome& done = outcome_.image[static_cast<std::size_t>(image)];
  done.verdict = result.verdict;
  done.start_answer = result.start_answer;
  RecordVerdict(image, image == 2 && result.verdict == 0 ? echo_verdict_heard_ : result.verdict,
                result.start_answer);
  if (image == 1) {
    platform::Delay(1000);
    if (state_.BootLoaderAnswered == 1) {
      return StepResult::kNext;
    }
    DeleteImageFile();
    return StepResult::kOther;
  }
  outcome_.main_verdict = result.verdict != 0 ? result.verdict : echo_verdict_heard_;
  outcome_.main_start_answer = result.start_answer;
  done.verdict = outcome_.main_verdict;
  echo_verdict_.reset();
  echo_verdict_heard_ = 0;
  return StepResult::kNext;
}

// The boot image is done with; on to the main member (next), or to the end without one (other).
Engine::StepResult Engine::BootDoneStep(const StepRow& /*row*/) {
  DeleteImageFile();
  model_.SetGaugeProgress(0);
  return config_.Published.MainLength > 0 ? StepResult::kNext : StepResult::kOther;
}

// Rewrite the stored profiles and reset the modem.
Engine::StepResult Engine::ResetStep(const StepRow& /*row*/) {
  DeleteImageFile();
  if (config_.DebugMode) {
    Log(CatalogueRow::kRewritingNvram);
  }
  Log(CatalogueRow::kResettingModem);
  RewriteNvramTemplates(*this);
  return StepResult::kNext;
}

// The modem code did not start again after the boot image.
Engine::StepResult Engine::FailureStep(const StepRow& /*row*/) {
  if (config_.DebugMode) {
    Log(CatalogueRow::kFailure);
  }
  return StepResult::kNext;
}

// The modem belongs to none of the build's countries: sound, refusal, and the program ends.
// The sound is no more than that: a system that cannot play it, or a sound file that cannot be
// written, still shows the refusal and ends.
void Engine::EndIncompatible() {
  outcome_.incompatible = true;
  bool have_sound = true;
  try {
    ExtractSound(config_, [this](const std::string& line) { LogEvent(line); });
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
