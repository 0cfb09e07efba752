// The start-up, scan, rest and end steps of the sequencer.
#include "engine/engine.h"
#include "engine/probe_reason_text.h"
#include "modem/port_scan.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "platform/clock.h"
#include "platform/device_owner.h"

namespace zan {

// Clean up, read the command line and the trailer, announce the utility.
Engine::StepResult Engine::StartUpStep(const StepRow& /*row*/) {
  DeleteTempFiles();
  ReadCommandLine(command_line_, config_);
  ReadTrailer(config_);
  ParseTrailer(config_);
  ApplyConfig(config_);
  model_.ApplyLanguage(config_.LanguageIndex);
  // The run's first events: its start, with the release now known, and this step.
  RecordStart();
  RecordStep(Step::kStartUp);
  LogEvent(config_.Published.ATI3Response +
           CatalogueText(CatalogueRow::kUtilityInitialized, config_.LanguageIndex));
  if (config_.DebugMode) {
    DumpConfig(config_.TrailerConfig, [this](const std::string& line) { LogEvent(line); });
  }
  platform::Delay(500);
  DeleteTempFiles();
  return StepResult::kNext;
}

// Probe the row's port; what answered there is an outcome, never a failure of the step.
Engine::StepResult Engine::ProbeStep(const StepRow& row) {
  ProbePort(*this, row.port);
  RecordPort(row.port);
  const ProbeReason reason = reasons_.Port[static_cast<std::size_t>(row.port)];
  std::string words = ProbeReasonText(reason);
  if (reason == ProbeReason::kPermissionDenied) {
    // Whom to ask, or which group to join, is the device's own.
    const std::optional<std::string> device = RowDevice(row.port);
    const std::optional<platform::DeviceOwner> owner =
        device ? platform::OwnerOf(*device) : std::nullopt;
    words = PermissionReasonText(owner ? std::optional<std::string>(owner->owner) : std::nullopt,
                                 owner ? std::optional<std::string>(owner->group) : std::nullopt);
  }
  model_.SetRowReason(row.port, words);
  return StepResult::kNext;
}

// Report the scan and offer the modems found; with none, on to the end.
Engine::StepResult Engine::ScanReportStep(const StepRow& /*row*/) {
  if (config_.DebugMode) {
    Log(CatalogueRow::kDebugModeActive);
  }
  if (state_.ModemsFound > 0) {
    model_.SetStartOverEnabled(true);
    model_.UpdateFlashButton();
    for (int n = 1; n <= ControlsModel::kRows; ++n) {
      if (state_.ModelMatched[static_cast<std::size_t>(n)] == 1) {
        model_.SetBoxEnabled(n, true);
      }
    }
    Log(state_.ModemsFound == 1 ? CatalogueRow::kPressFlash : CatalogueRow::kEnsureCorrectModem);
    return StepResult::kNext;
  }
  Log(CatalogueRow::kNoModemsToFlash);
  Log(CatalogueRow::kEnsureModemInstalled);
  return StepResult::kOther;
}

// Nothing more: the timer stays off until FLASH! or Start Over.
Engine::StepResult Engine::RestStep(const StepRow& /*row*/) {
  return StepResult::kHold;
}

// The end of every scan without a modem and of every flash run.
Engine::StepResult Engine::FinalStep(const StepRow& /*row*/) {
  port_.SetOpen(false);
  flash_running_ = false;
  model_.SetStartOverEnabled(true);
  model_.SetQuitEnabled(true);
  model_.SetProgressVisible(false);
  model_.SetGaugeProgress(0);
  Log(CatalogueRow::kComplete);
  return StepResult::kHold;
}

}  // namespace zan
