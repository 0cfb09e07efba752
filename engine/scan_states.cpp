// The start-up, scan, rest and end states of the sequencer: 0 to 5, 20 and 99.
#include "engine/engine.h"
#include "engine/probe_reason_text.h"
#include "modem/port_scan.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "platform/clock.h"

namespace zan {

// State 0: clean up, read the command line and the trailer, announce the utility.
void Engine::StartUpStep() {
  DeleteTempFiles();
  timer1_.stop();
  ReadCommandLine();
  ReadTrailer();
  ParseTrailer();
  ApplyConfig();
  model_.SetLabel6Caption(Label6Caption);
  LogEvent(Published.ATI3Response + CatalogueText(17));
  if (DebugMode) {
    DumpConfig([this](const std::string& line) { LogEvent(line); });
  }
  platform::Delay(500);
  DeleteTempFiles();
  SetStateAndStartTimer(1);
}

// States 1 to 4: probe COM1 to COM4; the probe sets the next state and starts the timer.
void Engine::ProbeStep(int n) {
  timer1_.stop();
  ProbePort(*this, n);
  model_.SetRowReason(n, ProbeReasonText(reasons_.Port[static_cast<std::size_t>(n)]));
}

// State 5: report the scan and offer the modems found.
void Engine::ScanReportStep() {
  timer1_.stop();
  if (DebugMode) {
    Log(0);
  }
  if (state_.ModemsFound > 0) {
    model_.SetStartOverEnabled(true);
    model_.UpdateFlashButton();
    state_.SequencerState = 20;
    for (int n = 1; n <= ControlsModel::kRows; ++n) {
      if (state_.ModelMatched[static_cast<std::size_t>(n)] == 1) {
        model_.SetBoxEnabled(n, true);
      }
    }
    Log(state_.ModemsFound == 1 ? 1 : 2);
  } else {
    Log(3);
    Log(4);
    state_.SequencerState = 99;
  }
  timer1_.start();
}

// State 99: the end of every scan without a modem and of every flash run.
void Engine::FinalStep() {
  port_.SetOpen(false);
  flash_running_ = false;
  timer1_.stop();
  model_.SetStartOverEnabled(true);
  model_.SetQuitEnabled(true);
  model_.SetProgressVisible(false);
  model_.SetGaugeProgress(0);
  Log(14);
}

}  // namespace zan
