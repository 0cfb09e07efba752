// The firmware upload: the step that starts it, the transfer's events and the echo of the modem's
// lines into the log in debug mode.
#include "engine/engine.h"
#include "modem/flash_steps.h"
#include "payload/config.h"
#include "payload/members.h"
#include "platform/clock.h"
#include "platform/places.h"

namespace zan {

namespace {

constexpr std::size_t kEchoLineLimit = 1024;

}  // namespace

// Starts the upload of the row's image; the timer stays off until the transfer ends.
Engine::StepResult Engine::UploadStep(const StepRow& row) {
  const auto phase = static_cast<std::uint8_t>(row.image);
  state_.UploadPhase = phase;
  if (config_.DebugMode) {
    Log(phase == 1 ? CatalogueRow::kFlashingBootCode : CatalogueRow::kFlashingMainCode);
    echo_trigger_ = port_.AddDataTrigger("\r", false);
    echo_active_ = true;
    if (phase == 2) {
      echo_verdict_.emplace(kVerdictAnswers, kBootPrompt);
      echo_verdict_heard_ = 0;
    }
  }
  model_.SetGaugeMax(members_.image_size);
  RecordUploadStart(phase);
  outcome_.image[phase].uploaded = true;
  outcome_.image[phase].bytes = members_.image_size;
  platform::Delay(300);
  protocol_.SetFileName(platform::MapProgramPath(members_.image_name));
  // The image goes out through the descriptor it was checked through.
  protocol_.SetFile(std::move(members_.image_file));
  protocol_.StartTransmit();
  return StepResult::kHold;
}

// The gauge shows what has really left: the bytes the system has taken from the port.
void Engine::ApdProtocol1ProtocolStatus() {
  model_.SetGaugeProgress(protocol_.BytesTransferred());
  RecordProgress();
}

// The end of the transfer, whatever its outcome, moves on from the upload step of its phase.
void Engine::EndOfUpload() {
  SetStep(RowOf(state_.UploadPhase == 1 ? Step::kUploadBoot : Step::kUploadMain).next);
}

void Engine::ApdProtocol1ProtocolFinish(std::int32_t error_code) {
  if (config_.DebugMode) {
    port_.RemoveTrigger(echo_trigger_);
    echo_active_ = false;
  }
  if (error_code == 0) {
    Log(CatalogueRow::kUploadSent);
  }
  EndOfUpload();
  model_.SetQuitEnabled(true);
}

void Engine::ApdProtocol1ProtocolError(std::int32_t /*error_code*/) {
  if (config_.DebugMode) {
    port_.RemoveTrigger(echo_trigger_);
    echo_active_ = false;
  }
  Log(CatalogueRow::kUploadIncomplete);
  outcome_.image[state_.UploadPhase].upload_failed = true;
  RecordProgress();
  ImageEvent broke;
  broke.kind = state_.UploadPhase == 1 ? ImageKind::kBoot : ImageKind::kMain;
  broke.bytes = members_.image_size;
  broke.sent = protocol_.BytesTransferred();
  broke.uploaded = true;
  broke.failure = ImageFailure::kPortFailed;
  RecordImage(broke);
  EndOfUpload();
}

// Takes the announced characters (as many of them as are still waiting) into EchoLine.
void Engine::ApdComPort1TriggerAvail(std::uint16_t count) {
  if (!config_.DebugMode) {
    return;
  }
  for (std::uint16_t i = 0; i < count && port_.CharReady() > 0; ++i) {
    const int c = port_.GetChar();
    if (c < 0) {
      break;
    }
    echo_line_.push_back(static_cast<char>(c));
    if (echo_line_.size() >= kEchoLineLimit) {
      // Longer than any line the modem sends: the bytes come without CR. While the echo runs
      // the line is logged cut; outside it only its latest part is kept. Either way it never
      // grows without bound.
      if (echo_active_) {
        LogEvent(echo_line_);
        echo_line_.clear();
      } else {
        echo_line_.erase(0, echo_line_.size() - kEchoLineLimit / 2);
      }
    }
    // Only what arrived after the image's last block left can be the verdict on it.
    const std::uint64_t before_end = protocol_.ReceivedBeforeTheEnd();
    if (echo_verdict_ && before_end != 0 && port_.TakenCount() > before_end) {
      const int decided = echo_verdict_->Feed(static_cast<unsigned char>(c));
      echo_verdict_heard_ = decided != 0 ? decided : echo_verdict_->Heard();
      if (decided != 0) {
        echo_verdict_.reset();
      }
    }
  }
}

void Engine::ApdComPort1TriggerData(std::uint16_t trigger_handle) {
  if (!config_.DebugMode || trigger_handle != echo_trigger_) {
    return;
  }
  if (echo_line_.size() > 4) {
    LogEvent(echo_line_);
  }
  echo_line_.clear();
}

}  // namespace zan
