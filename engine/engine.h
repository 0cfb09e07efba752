// The engine of the flash utility: the sequencer with its 200 ms timer Timer1 and its two state
// tables (start-up, scan and end states; flash states), the run state, the serial port
// ApdComPort1, the file transfer ApdProtocol1, the media player MediaPlayer1 and the
// ControlsModel that both front ends draw. The window's handlers and the modem steps' host are
// implemented here; everything runs on the thread that created the engine.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/controls_model.h"
#include "engine/form1_handlers.h"
#include "engine/front_end.h"
#include "engine/run_recorder.h"
#include "engine/step.h"
#include "modem/answer_matcher.h"
#include "modem/host.h"
#include "payload/catalogue.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/members.h"
#include "platform/ascii_transfer.h"
#include "platform/com_port.h"
#include "platform/media_player.h"
#include "platform/places.h"

namespace zan {

// What became of one image (boot code or main code) in a flash run.
struct ImageOutcome {
  bool not_needed = false;     // the model check found that the modem does not need it
  bool uploaded = false;       // its upload started
  bool upload_failed = false;  // the transfer reported an error
  std::int64_t bytes = 0;      // the size of its Intel HEX text
  int verdict = 0;             // as main_verdict, for this image
  int start_answer = 0;        // as main_start_answer, for this image
};

// Where a flash run stopped before an upload.
enum class FlashFailure : std::uint8_t {
  kNone,
  kBootLoader,      // the modem did not come to its boot loader's prompt
  kHexProgramming,  // the boot loader did not switch to Intel HEX programming
};

// What the engine noted of a flash run as it went (the run's outcome is derived from its
// events: run_outcome.h).
struct FlashRecord {
  bool flash_started = false;         // FLASH! led to a flash run (state 21 ran)
  int main_verdict = 0;               // the boot loader's verdict on the main image: 1 success,
                                      // 2 "No RX data timeout", 0 nothing heard or not uploaded
  int main_start_answer = 0;          // the answer to the start request after it: 2 "Starting"
  bool incompatible = false;          // the incompatibility ending ran
  std::string error;                  // the last error that stopped a step (English), or empty
  int interrupted_by = 0;             // the signal that stopped the program (SIGINT, ...), or 0
  bool interrupted_in_flash = false;  // it came during a flash run
  bool left_in_boot_loader = false;   // the modem was in its boot loader then

  // Each image's fate, index 1 boot code and 2 main code.
  std::array<ImageOutcome, 3> image{};
  // Where the run stopped before an upload, if it did.
  FlashFailure failure = FlashFailure::kNone;
};

class Engine : public QObject, public ModemHost, public Form1Handlers {
  Q_OBJECT

 public:
  static constexpr int kTimerInterval = 200;
  static constexpr char kRefusalText[] = "Incorrect flash utility for modem.";

  // The COM mapping is the run's: Start Over refreshes its discovered devices.
  explicit Engine(platform::ComMap com_map, QObject* parent = nullptr);
  ~Engine() override;

  // The front end that shows the boxes and closes the program. Must be set before the first
  // tick; it must outlive the engine's use of it.
  void SetFrontEnd(FrontEnd* front_end) { front_end_ = front_end; }
  // What the program was started with; each start-up step reads it. Set before the first tick.
  void SetCommandLine(CommandLine command_line) { command_line_ = std::move(command_line); }

  ControlsModel& Model() { return model_; }
  // Which device each COM row stands for.
  const platform::ComMap& ComMapping() const { return com_map_; }
  QTimer& Timer1() { return timer1_; }
  platform::AsciiTransfer& Protocol() { return protocol_; }
  platform::MediaPlayer& Player() { return player_; }
  const FlashRecord& Outcome() const { return outcome_; }

  // A flash run is going on: from FLASH! (state 21) until the final state.
  bool FlashRunning() const { return flash_running_; }
  // The modem is in its boot loader: from a successful entry into it until its code started
  // again (or the boot loader answered that the code is running).
  bool InBootLoader() const { return in_boot_loader_; }
  // The port the flash run talks to (1 to 4), 0 before one was chosen.
  int FlashPort() const { return state_.SelectedPort; }
  // The time of the flash run in seconds, from FLASH! on (0 before the first) to its end, where
  // the clock stops: the one figure that the window, the terminal and the run log report.
  double FlashSeconds() const;
  // The run's typed events, recorded beside the event log as the run goes (event_recording.cpp).
  RunRecorder& Recorder() { return recorder_; }
  // What the run's start event says of the program: its name and version, and whether the front
  // end presses FLASH! itself once the scan offers a modem.
  void SetProgram(std::string program, std::string version, bool flash);
  // Records why a front end ended the run before its flash run (the port asked for cannot be
  // flashed, no box is ticked).
  void RecordRefusal(ErrorKind kind, const std::string& text);

  // Stops whatever runs, for the end of the program on a signal: the timer, the transfer (its
  // events no longer reach the engine), the sound and the port; removes the run's files; and
  // records the signal and where the run stood in the outcome. The engine does nothing more
  // afterwards.
  void Interrupt(int signal_number);

  // ModemHost
  // What the start-up step read of the command line and the release; nothing else changes it.
  const RunConfig& Config() const override { return config_; }
  RunState& State() override { return state_; }
  platform::ComPort& Port() override { return port_; }
  ProbeReasons& Reasons() override { return reasons_; }
  void LogEvent(const std::string& text) override;
  void SetRowText(int n, const std::string& text) override;
  void TickBox(int n) override;

  // Form1Handlers
  void FormShow() override;
  void Button1Click() override;
  void Button2Click() override;
  void Button4Click() override;

  // The timer event: runs the step of the current SequencerState, if it has one, and moves on
  // as the step table says.
  void Timer1Timer();

  // The handlers of the transfer's and the port's events.
  void ApdProtocol1ProtocolStatus();
  void ApdProtocol1ProtocolFinish(std::int32_t error_code);
  void ApdProtocol1ProtocolError(std::int32_t error_code);
  void ApdComPort1TriggerAvail(std::uint16_t count);
  void ApdComPort1TriggerData(std::uint16_t trigger_handle);

  // What a step came to; its row in the step table turns it into the next step.
  enum class StepResult : std::uint8_t {
    kNext,    // on to the row's next step
    kOther,   // on to the row's other step (no modem found, no boot member, image not needed)
    kFailed,  // on to the row's failure step
    kHold,    // the timer stays off: a button or the end of the upload goes on
  };

  // One row of the step table.
  struct StepRow {
    Step step;
    const char* name;
    StepResult (Engine::*handler)(const StepRow& row);
    int image;  // the image the step works on: 1 boot code, 2 main code, 0 none
    int port;   // the port a probe step works on (1 to 4), 0 for the other steps
    Step next;
    Step other;
    Step failed;
  };

  // The row of `step`; every Step has one.
  static const StepRow& RowOf(Step step);

 signals:
  // The step has just run (its body returned, or an error ended it).
  void StepDone(zan::Step step);
  // The scan is over and its report is in the log: the boxes of the modems found are offered.
  void ScanFinished();
  // FLASH! has led to a flash run: its first step, the country check, has run.
  void FlashStarted();
  // The upload of image (1 boot code, 2 main code) has started.
  void UploadStarted(int image);
  // The scan or the flash run has ended: the final step has run and the sequencer rests, or the
  // incompatibility ending has closed the program.
  void RunEnded();

 private:
  static const StepRow* FindRow(std::uint16_t state);
  void ResetScanState();
  void Continue(const StepRow& row, StepResult result);
  void RecoverFromError(const std::string& what);
  void Log(CatalogueRow row, const std::string& suffix = std::string());
  void DeleteImageFile();
  void DisableControlsForFlash();
  void ChoosePortFromBoxes();

  // Start-up, scan and end steps.
  StepResult StartUpStep(const StepRow& row);
  StepResult ProbeStep(const StepRow& row);
  StepResult ScanReportStep(const StepRow& row);
  StepResult RestStep(const StepRow& row);
  StepResult FinalStep(const StepRow& row);
  // Flash steps.
  StepResult CountryCheckStep(const StepRow& row);
  StepResult CopyMemberStep(const StepRow& row);
  StepResult UnpackMemberStep(const StepRow& row);
  StepResult BootLoaderStep(const StepRow& row);
  StepResult VerdictStep(const StepRow& row);
  StepResult BootDoneStep(const StepRow& row);
  StepResult ResetStep(const StepRow& row);
  StepResult FailureStep(const StepRow& row);
  void EndIncompatible();
  // Upload.
  StepResult UploadStep(const StepRow& row);
  void EndOfUpload();
  void SetStep(Step step);
  // Event recording (event_recording.cpp).
  void RecordStart();
  void RecordStep(Step step);
  void RecordPort(int n);
  void RecordCountry();
  void RecordImage(ImageEvent image);
  void RecordProgress();
  void RecordError(ErrorKind kind, const std::string& what);
  void RecordLog(const std::string& text);
  void RecordUploadStart(int image);
  void RecordVerdict(int image, int verdict, int start_answer);
  ErrorKind ErrorKindOf(const platform::ComPortError& error) const;
  std::optional<std::string> RowDevice(int n) const;
  int FlashRow() const;

  RunRecorder recorder_;
  std::string program_ = "zanflash";
  std::string version_;
  bool flash_asked_ = false;
  bool start_recorded_ = false;
  std::int64_t last_progress_bytes_ = -1;
  // Of each image (index 1 boot, 2 main): the boot loader's ATI0 answer and the SHA-256 of the
  // text sent.
  std::array<std::optional<std::string>, 3> image_model_{};
  std::array<std::optional<std::string>, 3> image_sha256_{};

  platform::ComMap com_map_;  // before port_, which reads it
  CommandLine command_line_;
  RunConfig config_;
  RunState state_;
  MemberFiles members_;  // the image being flashed
  ProbeReasons reasons_;
  ControlsModel model_;
  platform::ComPort port_;
  platform::AsciiTransfer protocol_;
  platform::MediaPlayer player_;
  QTimer timer1_;
  QElapsedTimer flash_clock_;   // started by FLASH!
  qint64 flash_ended_ms_ = -1;  // its reading at the run's end, -1 while the run goes on
  void StopFlashClock();
  FrontEnd* front_end_ = nullptr;
  FlashRecord outcome_;
  std::uint16_t echo_trigger_ = 0;  // EchoTrigger
  bool echo_active_ = false;        // the echo's trigger is in place
  std::string echo_line_;           // EchoLine
  // In debug mode the echo takes what arrives between the waits, and so the boot loader's verdict
  // on the main image before the verdict wait can see it; what the echo heard of it still counts
  // for the outcome.
  std::optional<VerdictMatcher> echo_verdict_;
  int echo_verdict_heard_ = 0;
  bool flash_running_ = false;
  bool in_boot_loader_ = false;
};

}  // namespace zan
