// One run of the bench as its events tell it. Each run writes its events as JSON Lines into a
// pipe of its own to the supervisor; this reads them and gives what the bench shows of the run:
// its live progress, the "product found" column, the bytes sent, its outcome for the table and
// whether its modem was left in its boot loader. Nothing here reads a log line's words or any
// other human text: a German or a French release reads exactly as an English one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"
#include "engine/run_outcome.h"
#include "supervisor/bench_table.h"

namespace zan {

// The table's word for a run's outcome.
BenchOutcome BenchOutcomeOf(OutcomeKind outcome);

class BenchRunEvents {
 public:
  // The release's language (LanguageIndex 1 to 5) and product word (Windows-1252), for the
  // "product found" column.
  BenchRunEvents(int language_index, std::string product_word)
      : language_(language_index), product_word_(std::move(product_word)) {}

  // Bytes as they came from the run's pipe. Returns the events of the whole lines among them; a
  // last line without its end waits for the rest. A line that is no event is counted and left.
  std::vector<RunEvent> Feed(const std::string& bytes);

  // The run's process ended, with its exit status or by the signal `signal`. A last line cut
  // short is taken as it stands; then the run is judged. Returns the events of that line.
  std::vector<RunEvent> End(std::optional<int> exit_status, int signal);

  bool Ended() const { return ended_; }
  const std::vector<RunEvent>& Events() const { return events_; }
  int BadLines() const { return bad_lines_; }

  // The upload under way: its bytes so far and its total, and a number that grows with each new
  // upload (another image, or the count back at its start); none before the first report.
  struct Upload {
    ImageKind image = ImageKind::kMain;
    BenchProgress progress;
    int number = 0;
  };
  std::optional<Upload> CurrentUpload() const { return upload_; }

  // Seconds from the run's first event to its last, by the run's own clock (the times its
  // events carry), so that a supervisor late to read them does not stretch the run; none
  // before two events came.
  std::optional<double> Seconds() const;

  // The last event-log line (UTF-8), or empty.
  std::string LastLogLine() const;

  // What the window's row of the run's device (its COM1) says: the modem found, what answered
  // instead, or that none did with the reason (UTF-8); empty before the probe.
  std::string ProductText() const;

  // Bytes handed to the modem over all images; none when no upload began.
  std::optional<std::int64_t> BytesSent() const;

  // The run's outcome: its own verdict where it wrote one, else the outcome of its events (a
  // run stopped by SIGINT, SIGTERM or SIGHUP without a word judged as interrupted there). Valid
  // once End has been called; until then, what the events so far give.
  const RunOutcome& Outcome() const { return outcome_; }
  BenchOutcome TableOutcome() const;
  // The same as the stream names it (a run that ended without a word: error).
  OutcomeKind FinalOutcome() const;
  // The modem was left in its boot loader.
  bool LeftInBootLoader() const { return outcome_.boot_loader; }

 private:
  void Take(const std::string& line, std::vector<RunEvent>& taken);

  int language_;
  std::string product_word_;
  std::string buffer_;
  std::vector<RunEvent> events_;
  std::optional<VerdictEvent> verdict_;
  std::optional<Upload> upload_;
  RunOutcome outcome_;
  bool ended_ = false;
  bool crashed_ = false;
  int bad_lines_ = 0;
};

}  // namespace zan
