// The run log: what a user sends to support after a flash run. It holds the release (path,
// product, language, image sizes), the COM ports and their devices, every event-log line with
// the time it was logged, and the closing verdict. Each run writes one file into RunLogFolder()
// (those of the newest kRunLogsKept runs are kept, a bench counting as one), or into the file the
// user named.
#pragma once

#include <QDateTime>
#include <QObject>
#include <string>
#include <utility>
#include <vector>

#include "engine/verdict.h"

namespace zan {

class Engine;

// Set by the bench for its runs: the bench's name, which their log files carry.
constexpr char kBenchRunVariable[] = "ZANFLASH_BENCH_RUN";
// How many runs the run-log folder keeps, when not kRunLogsKept.
constexpr char kRunLogsKeptVariable[] = "ZANFLASH_RUN_LOGS_KEPT";

// Keeps the logs of the newest `runs_kept` runs in the folder and removes the older ones. The
// logs of one bench's devices count as one run: a bench keeps all of its logs, however many
// devices it had.
void PruneRunLogs(const std::string& folder, int runs_kept);

// $XDG_STATE_HOME/zanflash, else ~/.local/state/zanflash (an XDG_STATE_HOME that is not an
// absolute path is ignored, as the base-directory rules ask).
std::string RunLogFolder();

class RunLog : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRunLogsKept = 50;

  // Follows the engine's event log from now on. `program` names the front end ("zanflash-cli");
  // `file`, when not empty, is where Write puts the log instead of a new file in the folder.
  RunLog(Engine& engine, std::string program, std::string file = std::string());

  // Writes the log of the run that has ended with `verdict`. Returns the file written, or ""
  // with `error` set.
  std::string Write(const Verdict& verdict, std::string* error = nullptr);

  // Whether the user named the file (--log): then every run is logged, not only flash runs.
  bool NamedFile() const { return !file_.empty(); }

  // For the window: writes the log each time a flash run ends (the final state after FLASH!, or
  // the incompatibility ending).
  void WriteAtTheEndOfEachFlashRun();

  // The text Write puts into the file.
  std::string Text(const Verdict& verdict) const;

 private:
  void OnLogLine(int index);
  void OnRunEnded();

  Engine& engine_;
  std::string program_;
  std::string file_;
  std::vector<std::pair<QDateTime, std::string>> lines_;
  QDateTime flash_pressed_;
  bool written_for_this_run_ = false;
};

}  // namespace zan
