#include "engine/engine.h"

#include <exception>
#include <utility>

#include "engine/probe_reason_text.h"
#include "engine/step.h"
#include "payload/catalogue.h"
#include "payload/file_error_text.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "platform/file.h"
#include "platform/places.h"

namespace zan {

Engine::Engine(platform::ComMap com_map, QObject* parent)
    : QObject(parent),
      com_map_(std::move(com_map)),
      model_(state_),
      port_(com_map_, this),
      protocol_(port_, this) {
  // A precise timer: the coarse kind may be off by up to 5 %.
  timer1_.setTimerType(Qt::PreciseTimer);
  timer1_.setInterval(kTimerInterval);
  connect(&timer1_, &QTimer::timeout, this, &Engine::Timer1Timer);
  connect(&protocol_, &platform::AsciiTransfer::ProtocolStatus, this,
          &Engine::ApdProtocol1ProtocolStatus);
  connect(&protocol_, &platform::AsciiTransfer::ProtocolFinish, this,
          &Engine::ApdProtocol1ProtocolFinish);
  connect(&protocol_, &platform::AsciiTransfer::ProtocolError, this,
          &Engine::ApdProtocol1ProtocolError);
  connect(&port_, &platform::ComPort::TriggerAvail, this, &Engine::ApdComPort1TriggerAvail);
  connect(&port_, &platform::ComPort::TriggerData, this, &Engine::ApdComPort1TriggerData);
  // The timer runs from the moment the window is created; the first tick runs state 0.
  timer1_.start();
}

Engine::~Engine() {
  timer1_.stop();
  // A transfer still running when the program ends stops without reaching the handlers.
  disconnect(&protocol_, nullptr, this, nullptr);
  protocol_.Cancel(platform::AsciiTransfer::kErrorPort);
  port_.SetOpen(false);
}

void Engine::LogEvent(const std::string& text) {
  model_.LogEvent(text);
  RecordLog(text);
}

void Engine::Log(CatalogueRow row, const std::string& suffix) {
  LogEvent(CatalogueText(row, config_.LanguageIndex) + suffix);
}

void Engine::SetRowText(int n, const std::string& text) {
  model_.SetRowText(n, text);
}

void Engine::TickBox(int n) {
  model_.SetTicked(n, true);
}

void Engine::SetStep(Step step) {
  state_.SequencerState = StepNumber(step);
  timer1_.start();  // restarts the interval when already running
}

// What the window's appearance and Start Over both put back: the state, the choice and the
// scan's findings.
void Engine::ResetScanState() {
  state_.SequencerState = StepNumber(Step::kStartUp);
  state_.ModemsFound = 0;
  state_.SelectedPort = 0;
  state_.PortAnswered.fill(0);
  state_.ModelMatched.fill(0);
  state_.CodeDamaged.fill(0);
}

void Engine::FormShow() {
  ResetScanState();
}

void Engine::Button1Click() {
  port_.SetOpen(false);
}

void Engine::Button2Click() {
  flash_clock_.start();  // the run's time starts here, before the country check
  flash_ended_ms_ = -1;
  SetStep(Step::kFlashPressed);
}

double Engine::FlashSeconds() const {
  if (flash_ended_ms_ >= 0) {
    return static_cast<double>(flash_ended_ms_) / 1000.0;
  }
  return flash_clock_.isValid() ? static_cast<double>(flash_clock_.elapsed()) / 1000.0 : 0.0;
}

void Engine::StopFlashClock() {
  if (flash_clock_.isValid() && flash_ended_ms_ < 0) {
    flash_ended_ms_ = flash_clock_.elapsed();
  }
}

void Engine::Button4Click() {
  // A modem plugged in since the last scan gets its row in the new one.
  com_map_.Refresh();
  ResetScanState();
  state_.CountryMismatch = 0;
  reasons_ = ProbeReasons{};
  timer1_.start();
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    model_.SetRowText(n, std::string());
  }
  model_.ClearLog();
  model_.SetFlashEnabled(false);
  model_.SetStartOverEnabled(false);
  model_.UntickAll();
  model_.SetAllBoxesEnabled(false);
}

// The sequencer: one row per step. A step's handler returns what it came to, and only this
// table says which step follows. Unused columns hold kFinal.
const Engine::StepRow& Engine::RowOf(Step step) {
  static constexpr StepRow kSteps[] = {
      {Step::kStartUp, "start_up", &Engine::StartUpStep, 0, 0, Step::kProbeCom1, Step::kFinal,
       Step::kFinal},
      {Step::kProbeCom1, "probe_com1", &Engine::ProbeStep, 0, 1, Step::kProbeCom2, Step::kFinal,
       Step::kFinal},
      {Step::kProbeCom2, "probe_com2", &Engine::ProbeStep, 0, 2, Step::kProbeCom3, Step::kFinal,
       Step::kFinal},
      {Step::kProbeCom3, "probe_com3", &Engine::ProbeStep, 0, 3, Step::kProbeCom4, Step::kFinal,
       Step::kFinal},
      {Step::kProbeCom4, "probe_com4", &Engine::ProbeStep, 0, 4, Step::kScanReport, Step::kFinal,
       Step::kFinal},
      {Step::kScanReport, "scan_report", &Engine::ScanReportStep, 0, 0, Step::kRest, Step::kFinal,
       Step::kFinal},
      {Step::kRest, "rest", &Engine::RestStep, 0, 0, Step::kFinal, Step::kFinal, Step::kFinal},
      {Step::kFlashPressed, "flash_pressed", &Engine::CountryCheckStep, 0, 0, Step::kCopyBootMember,
       Step::kCopyMainMember, Step::kFinal},
      {Step::kCopyBootMember, "copy_boot_member", &Engine::CopyMemberStep, 1, 0,
       Step::kUnpackBootImage, Step::kFinal, Step::kFinal},
      {Step::kUnpackBootImage, "unpack_boot_image", &Engine::UnpackMemberStep, 1, 0,
       Step::kBootLoaderBoot, Step::kFinal, Step::kFinal},
      {Step::kBootLoaderBoot, "boot_loader_boot", &Engine::BootLoaderStep, 1, 0, Step::kUploadBoot,
       Step::kBootDone, Step::kFinal},
      {Step::kUploadBoot, "upload_boot", &Engine::UploadStep, 1, 0, Step::kVerdictBoot,
       Step::kFinal, Step::kFinal},
      {Step::kVerdictBoot, "verdict_boot", &Engine::VerdictStep, 1, 0, Step::kBootDone,
       Step::kBootFailure, Step::kFinal},
      {Step::kBootDone, "boot_done", &Engine::BootDoneStep, 1, 0, Step::kCopyMainMember,
       Step::kFinal, Step::kFinal},
      {Step::kCopyMainMember, "copy_main_member", &Engine::CopyMemberStep, 2, 0,
       Step::kUnpackMainImage, Step::kFinal, Step::kFinal},
      {Step::kUnpackMainImage, "unpack_main_image", &Engine::UnpackMemberStep, 2, 0,
       Step::kBootLoaderMain, Step::kFinal, Step::kFinal},
      {Step::kBootLoaderMain, "boot_loader_main", &Engine::BootLoaderStep, 2, 0, Step::kUploadMain,
       Step::kFinal, Step::kFinal},
      {Step::kUploadMain, "upload_main", &Engine::UploadStep, 2, 0, Step::kVerdictMain,
       Step::kFinal, Step::kFinal},
      {Step::kVerdictMain, "verdict_main", &Engine::VerdictStep, 2, 0, Step::kResetModem,
       Step::kFinal, Step::kFinal},
      {Step::kResetModem, "reset_modem", &Engine::ResetStep, 0, 0, Step::kFinal, Step::kFinal,
       Step::kFinal},
      {Step::kBootFailure, "boot_failure", &Engine::FailureStep, 0, 0, Step::kFinal, Step::kFinal,
       Step::kFinal},
      {Step::kFinal, "final", &Engine::FinalStep, 0, 0, Step::kFinal, Step::kFinal, Step::kFinal},
  };
  for (const StepRow& row : kSteps) {
    if (row.step == step) {
      return row;
    }
  }
  return kSteps[std::size(kSteps) - 1];  // not reached: every Step has its row
}

const Engine::StepRow* Engine::FindRow(std::uint16_t state) {
  const std::optional<Step> step = StepOf(state);
  return step ? &RowOf(*step) : nullptr;
}

std::optional<Step> StepOf(std::uint16_t state) {
  switch (static_cast<Step>(state)) {
    case Step::kStartUp:
    case Step::kProbeCom1:
    case Step::kProbeCom2:
    case Step::kProbeCom3:
    case Step::kProbeCom4:
    case Step::kScanReport:
    case Step::kRest:
    case Step::kFlashPressed:
    case Step::kCopyBootMember:
    case Step::kUnpackBootImage:
    case Step::kBootLoaderBoot:
    case Step::kUploadBoot:
    case Step::kVerdictBoot:
    case Step::kBootDone:
    case Step::kCopyMainMember:
    case Step::kUnpackMainImage:
    case Step::kBootLoaderMain:
    case Step::kUploadMain:
    case Step::kVerdictMain:
    case Step::kResetModem:
    case Step::kBootFailure:
    case Step::kFinal:
      return static_cast<Step>(state);
  }
  return std::nullopt;
}

const char* StepName(Step step) {
  return Engine::RowOf(step).name;
}

// Every step begins with the timer off; what it came to decides, through its row, the next step.
void Engine::Timer1Timer() {
  const StepRow* row = FindRow(state_.SequencerState);
  if (row == nullptr) {
    return;  // a state without a row: the tick does nothing at all
  }
  if (row->step != Step::kStartUp) {
    RecordStep(row->step);  // the start-up step records itself once the release is known
  }
  try {
    timer1_.stop();
    Continue(*row, (this->*row->handler)(*row));
  } catch (const platform::ComPortError& error) {
    const std::string text = PortErrorText(error);
    RecordError(ErrorKindOf(error), text);
    RecoverFromError(text);
  } catch (const platform::FileError& error) {
    const std::string text = FileErrorText(error);
    RecordError(ErrorKind::kFile, text);
    RecoverFromError(text);
  } catch (const std::exception& error) {
    RecordError(ErrorKind::kOther, error.what());
    RecoverFromError(error.what());
  }
  emit StepDone(row->step);
  switch (row->step) {
    case Step::kScanReport:
      emit ScanFinished();
      break;
    case Step::kUploadBoot:
    case Step::kUploadMain:
      emit UploadStarted(row->image);
      break;
    case Step::kFlashPressed:
      emit FlashStarted();
      if (outcome_.incompatible) {
        StopFlashClock();
        emit RunEnded();
      }
      break;
    case Step::kFinal:
      if (!timer1_.isActive()) {
        StopFlashClock();
        emit RunEnded();
      }
      break;
    default:
      break;
  }
}

void Engine::Continue(const StepRow& row, StepResult result) {
  switch (result) {
    case StepResult::kNext:
      SetStep(row.next);
      break;
    case StepResult::kOther:
      SetStep(row.other);
      break;
    case StepResult::kFailed:
      SetStep(row.failed);
      break;
    case StepResult::kHold:
      break;
  }
}

// An error that escaped a step (a file that cannot be written, a port that went away) is shown
// in the error box; then the run ends through the final state, so that the port is closed,
// "Complete." is logged and Start Over works again. The member files of the step go at once.
void Engine::RecoverFromError(const std::string& what) {
  timer1_.stop();
  outcome_.error = what;
  if (!members_.copy_name.empty()) {
    RemoveTempFile(members_.copy_name);
  }
  DeleteImageFile();
  if (front_end_ != nullptr) {
    front_end_->ShowError(Utf8ToWin1252(what).value_or(what));
  }
  SetStep(Step::kFinal);
}

void Engine::DeleteImageFile() {
  members_.image_file = platform::File();
  if (!members_.image_name.empty()) {
    RemoveTempFile(members_.image_name);
  }
}

void Engine::Interrupt(int signal_number) {
  timer1_.stop();
  StopFlashClock();
  RecordStart();
  recorder_.Add(InterruptEvent{signal_number, flash_running_, flash_running_ && in_boot_loader_});
  outcome_.interrupted_by = signal_number;
  outcome_.interrupted_in_flash = flash_running_;
  outcome_.left_in_boot_loader = flash_running_ && in_boot_loader_;
  disconnect(&protocol_, nullptr, this, nullptr);
  disconnect(&port_, nullptr, this, nullptr);
  protocol_.Cancel(platform::AsciiTransfer::kErrorPort);
  player_.Release();
  port_.SetOpen(false);
  DeleteImageFile();
  DeleteTempFiles();
  RemoveTempFile(kTrailerCopyName);
  state_.SequencerState = kStateStopped;  // a state without a row: no tick does anything now
}

}  // namespace zan
