// The terminal front end of zanflash-cli: draws the engine's ControlsModel in a terminal (the
// event log on stdout, the port rows and the upload's progress on stderr), presses FLASH! on the
// user's behalf when asked to, and turns the end of the run into the program's exit status.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/front_end.h"

namespace zan {

class Engine;

class TerminalFrontEnd : public QObject, public FrontEnd {
  Q_OBJECT

 public:
  // Exit statuses.
  static constexpr int kExitSuccess = 0;       // a modem found (no flash asked), or flashed
  static constexpr int kExitFlashFailed = 1;   // a flash run that ended otherwise
  static constexpr int kExitNoModem = 2;       // the scan found no modem
  static constexpr int kExitIncompatible = 3;  // the modem belongs to none of the countries
  static constexpr int kExitError = 4;         // bad usage, or an error stopped the run

  struct Options {
    bool flash = false;
    int port = 0;  // 1 to 4: tick this box before pressing FLASH!; 0: leave the scan's choice
  };

  TerminalFrontEnd(Engine& engine, Options options, std::FILE* out = stdout,
                   std::FILE* err = stderr);

  // FrontEnd
  void ShowError(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;
  void CloseMainWindow() override;

  // Formats one progress report: percent, bytes, bytes per second and time left.
  static std::string ProgressText(std::int64_t done, std::int64_t total, double seconds);

 signals:
  // The run is over; the event loop should end with this status.
  void Finished(int exit_status);

 private:
  void OnLogLine(int index);
  void OnStepDone(std::uint16_t state);
  void OnGauge();
  void OnProgressVisible();
  void PrintPortTable();
  void End(int status);

  Engine& engine_;
  Options options_;
  std::FILE* out_;
  std::FILE* err_;
  bool err_is_terminal_ = false;
  bool scan_reported_ = false;
  bool had_error_ = false;
  bool ended_ = false;
  int last_decile_ = -1;
  std::int64_t last_progress_ = -1;
  std::int64_t last_max_ = -1;
  bool progress_line_open_ = false;
  QElapsedTimer progress_clock_;
};

}  // namespace zan
