// The window program's run: the engine drawn into Form1, told the way zanflash-cli tells it. At
// the end of each flash run the outcome goes into the window's verdict strip and, as the same
// closing line, to stderr; the program ends with the exit status of its last flash run (0 when
// there was none). Yes to the exit question during a flash run ends the run as interrupted: the
// run log is written with that outcome and the status is that of a failed run.
#pragma once

#include <QObject>
#include <cstdio>
#include <string>

#include "engine/run_events.h"

namespace zan {

class Engine;
class Form1;
class RunLog;

class WindowRun : public QObject, public EventSink {
  Q_OBJECT

 public:
  // program: the name the stderr line begins with. run_log may be null. All must outlive this.
  WindowRun(Engine& engine, Form1& form1, RunLog* run_log, std::string program = "zanflash",
            std::FILE* err = stderr);
  ~WindowRun() override;
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // The exit status of the last flash run, 0 before the first.
  int ExitStatus() const { return exit_status_; }

  // EventSink: each port's probe, for the hints under the rows.
  void Take(const RunEvent& event) override;

 private:
  void OnFlashStarted();
  void OnRunEnded();
  void OnAbandoned();
  void Tell(const std::string& line);

  Engine& engine_;
  Form1& form1_;
  RunLog* run_log_;
  std::string program_;
  std::FILE* err_;
  bool flash_run_ = false;  // from FLASH! until its end
  int exit_status_ = 0;
};

}  // namespace zan
