// The terminal front end of zanflash-cli: draws the engine's ControlsModel in a terminal (the
// event log on stdout, the port rows and the upload's progress on stderr), presses FLASH! on the
// user's behalf when asked to, and turns the end of the run into the program's exit status.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/front_end.h"
#include "engine/verdict.h"

namespace zan {

class Engine;
class RunLog;

class TerminalFrontEnd : public QObject, public FrontEnd {
  Q_OBJECT

 public:
  // Exit statuses (see Verdict).
  static constexpr int kExitSuccess = Verdict::kFlashed;
  static constexpr int kExitError = Verdict::kError;

  struct Options {
    bool flash = false;
    int port = 0;        // 1 to 4: tick this box before pressing FLASH!; 0: leave the scan's choice
    bool quiet = false;  // stderr: only the verdict and errors, no port rows and no progress
    bool json = false;   // --json: the run's events on stdout in place of the log lines
    // A run of the bench, whose supervisor shows the port rows, the progress and the verdict
    // from the run's events: stderr keeps the errors alone.
    bool bench_run = false;
  };

  TerminalFrontEnd(Engine& engine, Options options, std::FILE* out = stdout,
                   std::FILE* err = stderr);

  // FrontEnd
  void ShowError(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;
  void CloseMainWindow() override;

  // Where the run log goes; written at the end of a flash run (of any run when it names a file).
  void SetRunLog(RunLog* run_log) { run_log_ = run_log; }

  // Ends the run after a signal: the run log, then the verdict that says whether the modem was
  // left in its boot loader; Finished carries 128 + the signal's number. For the signal path.
  void EndInterrupted(int signal_number, bool in_boot_loader);

  // The verdict the run ended with (valid once Finished has been emitted).
  const Verdict& LastVerdict() const { return verdict_; }

  // The bar's width in characters: in a pipe, and the bounds of a bar that fits a terminal.
  static constexpr int kBarWidth = 30;
  static constexpr int kMinBarWidth = 10;
  static constexpr int kMaxBarWidth = 50;

  // Formats one progress report: percent, a bar, bytes, bytes per second and time left. With
  // `columns` (a terminal's width) the text stays shorter than that: the bar shrinks or grows,
  // and where even its shortest form does not fit, the speed goes and then the end of the line.
  static std::string ProgressText(std::int64_t done, std::int64_t total, double seconds,
                                  int columns = 0);

 signals:
  // The run is over; the event loop should end with this status.
  void Finished(int exit_status);

 private:
  void OnLogLine(int index);
  void OnScanFinished();
  void OnRunEnded();
  void OnGauge();
  void OnProgressVisible();
  void PrintPortTable();
  // The run's verdict from its events: recorded as its last event, then shown.
  void Finish();
  void End(const Verdict& verdict);
  double FlashSeconds() const;

  Engine& engine_;
  Options options_;
  std::FILE* out_;
  std::FILE* err_;
  bool err_is_terminal_ = false;
  bool scan_reported_ = false;
  bool ended_ = false;
  int last_decile_ = -1;
  std::int64_t last_progress_ = -1;
  std::int64_t last_max_ = -1;
  bool progress_line_open_ = false;
  QElapsedTimer progress_clock_;
  Verdict verdict_;
  RunLog* run_log_ = nullptr;
};

}  // namespace zan
