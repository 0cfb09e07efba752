#include "engine/engine.h"

#include <exception>

#include "engine/probe_reason_text.h"
#include "payload/catalogue.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "platform/places.h"

namespace zan {

Engine::Engine(QObject* parent)
    : QObject(parent), model_(state_), port_(this), protocol_(port_, this) {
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
}

void Engine::Log(int row, const std::string& suffix) {
  LogEvent(CatalogueText(row) + suffix);
}

void Engine::SetRowText(int n, const std::string& text) {
  model_.SetRowText(n, text);
}

void Engine::TickBox(int n) {
  model_.SetTicked(n, true);
}

void Engine::SetStateAndStartTimer(std::uint16_t state) {
  state_.SequencerState = state;
  timer1_.start();  // restarts the interval when already running
}

// What the window's appearance and Start Over both put back: the state, the choice and the
// scan's findings.
void Engine::ResetScanState() {
  state_.SequencerState = 0;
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
  state_.SequencerState = 21;
  timer1_.start();
}

double Engine::FlashSeconds() const {
  return flash_clock_.isValid() ? static_cast<double>(flash_clock_.elapsed()) / 1000.0 : 0.0;
}

void Engine::Button4Click() {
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

bool Engine::HasStep(std::uint16_t state) {
  switch (state) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 20:
    case 21:
    case 22:
    case 24:
    case 25:
    case 30:
    case 40:
    case 50:
    case 52:
    case 54:
    case 55:
    case 60:
    case 70:
    case 90:
    case 95:
    case 99:
      return true;
    default:
      return false;
  }
}

void Engine::Timer1Timer() {
  const std::uint16_t state = state_.SequencerState;
  if (state > 99 || !HasStep(state)) {
    return;  // a state without a row: the tick does nothing at all
  }
  try {
    RunStep(state);
  } catch (const std::exception& error) {
    RecoverFromError(error.what());
  }
  emit StepDone(state);
}

void Engine::RunStep(std::uint16_t state) {
  switch (state) {
    case 0:
      StartUpStep();
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      ProbeStep(state);
      break;
    case 5:
      ScanReportStep();
      break;
    case 20:
      timer1_.stop();  // rest until FLASH! or Start Over
      break;
    case 21:
      CountryCheckStep();
      break;
    case 22:
    case 52:
      timer1_.stop();
      SetStateAndStartTimer(ExtractMember(state == 22 ? MemberKind::kBoot : MemberKind::kMain,
                                          [this](const std::string& line) { LogEvent(line); }));
      break;
    case 24:
    case 54:
      timer1_.stop();
      SetStateAndStartTimer(UnpackMember(state == 24 ? MemberKind::kBoot : MemberKind::kMain,
                                         [this](const std::string& line) { LogEvent(line); }));
      break;
    case 25:
    case 55:
      BootLoaderStep(state == 25 ? 1 : 2);
      break;
    case 30:
    case 60:
      timer1_.stop();
      StartUpload(state == 30 ? 1 : 2);
      break;
    case 40:
    case 70:
      VerdictStep(state == 40 ? 1 : 2);
      break;
    case 50:
      BootDoneStep();
      break;
    case 90:
      ResetStep();
      break;
    case 95:
      FailureStep();
      break;
    case 99:
      FinalStep();
      break;
    default:
      break;
  }
}

// An error that escaped a step (a file that cannot be written, a port that went away) is shown
// in the error box; then the run ends through the final state, so that the port is closed,
// "Complete." is logged and Start Over works again. The member files of the step go at once.
void Engine::RecoverFromError(const std::string& what) {
  timer1_.stop();
  outcome_.error = what;
  if (!CurrentCopyName.empty()) {
    RemoveTempFile(CurrentCopyName);
  }
  DeleteImageFile();
  if (front_end_ != nullptr) {
    front_end_->ShowError(Utf8ToWin1252(what).value_or(what));
  }
  SetStateAndStartTimer(99);
}

void Engine::DeleteImageFile() {
  CurrentImageFile = platform::File();
  if (!CurrentImageName.empty()) {
    RemoveTempFile(CurrentImageName);
  }
}

void Engine::Interrupt(int signal_number) {
  timer1_.stop();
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
  state_.SequencerState = 100;  // a state without a row: no tick does anything now
}

}  // namespace zan
