// zanflash-cli --identify: the scan of COM1 to COM4, then the country of every modem of the
// release's product whose code runs, and for each port what is there and whether this release
// would flash it. Nothing is written to a modem and no boot-loader command is sent: the scan's
// own exchanges and one "ATY14" per modem are all that go out.
#pragma once

#include <QObject>
#include <array>
#include <cstdio>
#include <string>

#include "engine/front_end.h"
#include "engine/run_events.h"

namespace zan {

class Engine;

class IdentifyScan : public QObject, public FrontEnd {
  Q_OBJECT

 public:
  // Exit statuses.
  static constexpr int kExitFits = 0;    // a modem this release fits
  static constexpr int kExitNone = 2;    // no modem found
  static constexpr int kExitNotFit = 3;  // modems found, but this release fits none of them
  static constexpr int kExitError = 4;   // an error stopped the scan

  struct Options {
    bool json = false;   // the events on stdout in place of the log lines
    bool quiet = false;  // only the closing line on stderr
  };

  IdentifyScan(Engine& engine, Options options, std::FILE* out = stdout, std::FILE* err = stderr);

  // FrontEnd
  void ShowError(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;
  void CloseMainWindow() override;

  // Ends the run after a signal: the verdict, then the closing line.
  void EndInterrupted();

  // The closing line for the ports found, and the exit status it goes with.
  struct Closing {
    int exit_status = kExitNone;
    int row = 0;  // the row it names, 0 for none
    OutcomeKind outcome = OutcomeKind::kNoModem;
    OutcomeReason reason = OutcomeReason::kNone;
    std::string message;  // UTF-8
  };
  // rows[n] for n 1 to 4; `devices` tells which rows had a device to probe.
  static Closing Decide(const std::array<IdentifyEvent, 5>& rows,
                        const std::array<bool, 5>& has_device);

 signals:
  // The scan is over; the event loop should end with this status.
  void Finished(int exit_status);

 private:
  void OnLogLine(int index);
  void Report();
  void PrintRow(int n, const IdentifyEvent& row);

  Engine& engine_;
  Options options_;
  std::FILE* out_;
  std::FILE* err_;
  bool ended_ = false;
};

}  // namespace zan
