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
// absolute path is ignored, as the base-directory rules ask). A folder that belongs to another
// user (a root run that inherited a user's environment) is passed over for the home of the
// password database; "" when no folder is the user's.
std::string RunLogFolder();

class RunLog : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRunLogsKept = 50;

  // Follows the engine's event log from now on. `program` names the front end ("zanflash-cli");
  // `file`, when not empty, is where Write puts the log instead of a new file in the folder.
  RunLog(Engine& engine, std::string program, std::string file = std::string());

  // Writes the log of the run that has ended with `verdict`, whole or not at all: a named file
  // that exists must be a regular file other than the release; the folder is opened without
  // following a link and its mode is set only when Write made it; of the folder's files only
  // the oldest run logs (regular files under the names Write gives) are pruned. Returns the file
  // written, or "" with `error` set.
  std::string Write(const Verdict& verdict, std::string* error = nullptr);

  // Whether the user named the file (--log): then every run is logged, not only flash runs.
  bool NamedFile() const { return !file_.empty(); }

  // For the window: writes the log each time a flash run ends (the final state after FLASH!, or
  // the incompatibility ending).
  void WriteAtTheEndOfEachFlashRun();

  // The text Write puts into the file.
  std::string Text(const Verdict& verdict) const;

 signals:
  // A log written at the end of a flash run (WriteAtTheEndOfEachFlashRun) could not be written.
  void writeFailed(const QString& reason);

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
