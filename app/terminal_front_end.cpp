/*
 * Turns the engine's signals into terminal output and, at the end, into one exit status. Log lines
 * go to one stream; the port table, messages and progress go to the other. Step 5 prints the table
 * and either ends the run or starts the flash, and step 99 ends it with a status chosen from the
 * outcome and any error shown before. Every ending goes through End(), which lets only the first
 * status out. The log and progress handlers share a flag telling whether an unfinished progress
 * line is on the screen.
 */
#include "app/terminal_front_end.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/engine.h"
#include "payload/catalogue.h"
#include "payload/terminal_text.h"

namespace zan {

namespace {

// Log lines may carry the modem's own line ends (the debug echo): a terminal line holds none.
std::string OneLine(const std::string& text) {
  // Line ends are dropped, not replaced by blanks: "A\r\nB" becomes "AB". Control bytes other than
  // these are left to the escaping, which runs after the conversion to UTF-8.
  std::string line;
  for (const char c : text) {
    if (c != '\r' && c != '\n') {
      line.push_back(c);
    }
  }
  return EscapeControlBytes(Win1252ToUtf8(line));
}

// Rounds to whole seconds and counts in minutes without hours: 75.4 gives "1:15", 5 gives "0:05"
// and 3725 gives "62:05". A negative time is shown as "0:00".
std::string Clock(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  return std::to_string(total / 60) + ":" + (total % 60 < 10 ? "0" : "") +
         std::to_string(total % 60);
}

}  // namespace

// The engine and both streams are borrowed: they must outlive this object, which closes neither
// stream.
TerminalFrontEnd::TerminalFrontEnd(Engine& engine, Options options, std::FILE* out, std::FILE* err)
    : engine_(engine), options_(options), out_(out), err_(err) {
  err_is_terminal_ = ::isatty(::fileno(err_)) == 1;
  ControlsModel& model = engine_.Model();
  connect(&model, &ControlsModel::logLineAdded, this, &TerminalFrontEnd::OnLogLine);
  connect(&model, &ControlsModel::gaugeChanged, this, &TerminalFrontEnd::OnGauge);
  connect(&model, &ControlsModel::progressVisibleChanged, this,
          &TerminalFrontEnd::OnProgressVisible);
  connect(&engine_, &Engine::StepDone, this, &TerminalFrontEnd::OnStepDone);
}

void TerminalFrontEnd::OnLogLine(int index) {
  const auto& lines = engine_.Model().LogLines();
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) {
    return;
  }
  // The newline ends the progress text first; otherwise a log line shown on the same terminal
  // would be written over it.
  if (progress_line_open_) {
    std::fputc('\n', err_);
    progress_line_open_ = false;
  }
  std::fprintf(out_, "%s\n", OneLine(lines[static_cast<std::size_t>(index)]).c_str());
  // Stdout is fully buffered when it is a pipe or a file; the flush lets a reader see each line as
  // it comes.
  std::fflush(out_);
}

// The mark set here is never cleared. At state 99 it turns an otherwise successful flash into
// status 1, and a run without a flash into status 4.
void TerminalFrontEnd::ShowError(const std::string& text) {
  had_error_ = true;
  std::fprintf(err_, "zanflash-cli: %s\n", Win1252ToUtf8(text).c_str());
  std::fflush(err_);
}

// Unlike ShowError(), this leaves had_error_ alone, so a refusal does not by itself change the
// exit status.
void TerminalFrontEnd::ShowRefusal(const std::string& text) {
  std::fprintf(err_, "%s\n", Win1252ToUtf8(text).c_str());
  std::fflush(err_);
}

void TerminalFrontEnd::CloseMainWindow() {
  End(engine_.Outcome().incompatible ? kExitIncompatible : kExitError);
}

void TerminalFrontEnd::End(int status) {
  if (ended_) {
    return;
  }
  // Set before the signal goes out, so that a call coming back in from a receiver returns at once
  // and Finished is emitted once only.
  ended_ = true;
  engine_.Timer1().stop();
  emit Finished(status);
}

void TerminalFrontEnd::PrintPortTable() {
  const ControlsModel& model = engine_.Model();
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    std::string line = "COM" + std::to_string(n) + "  " + Win1252ToUtf8(model.RowText(n));
    if (!model.RowReason(n).empty()) {
      line += "  (" + Win1252ToUtf8(model.RowReason(n)) + ")";
    }
    // A row whose box is disabled gets no mark, which tells it apart from one that could be ticked
    // but is not.
    if (model.BoxEnabled(n)) {
      line += model.Ticked(n) ? "  [x] selected" : "  [ ] selectable";
    }
    std::fprintf(err_, "%s\n", line.c_str());
  }
  std::fflush(err_);
}

void TerminalFrontEnd::OnStepDone(std::uint16_t state) {
  if (ended_) {
    return;
  }
  const RunOutcome& outcome = engine_.Outcome();
  // The flag keeps a repeated state 5 from printing the table again or pressing the button twice.
  if (state == 5 && !scan_reported_) {
    scan_reported_ = true;
    PrintPortTable();
    if (engine_.State().ModemsFound == 0) {
      return;  // state 99 follows and ends the run
    }
    if (!options_.flash) {
      End(kExitSuccess);
      return;
    }
    ControlsModel& model = engine_.Model();
    if (options_.port != 0) {
      // No flash run has begun at this point, hence status 4 and not 1.
      if (!model.BoxEnabled(options_.port)) {
        std::fprintf(err_, "zanflash-cli: COM%d has no modem that can be flashed\n", options_.port);
        End(kExitError);
        return;
      }
      if (!model.Ticked(options_.port)) {
        model.UserClick(options_.port);
      }
    }
    // Read after the click above, so that it reflects the final choice of port.
    if (!model.FlashEnabled()) {
      End(kExitFlashFailed);
      return;
    }
    engine_.Button2Click();
    return;
  }
  // State 99 counts as the end only once the timer has stopped.
  if (state == 99 && engine_.Timer1().isActive() == false) {
    if (outcome.flash_started) {
      // An error inside a flash run (the modem vanished, a file could not be written) also ends
      // in state 99: the flash failed, and the error's message is already on stderr.
      End(outcome.main_verdict == 1 && outcome.main_start_answer == 2 && !had_error_
              ? kExitSuccess
              : kExitFlashFailed);
    } else if (had_error_) {
      End(kExitError);
    } else {
      End(kExitNoModem);
    }
  }
}

// For 50000 of 200000 bytes after 10 seconds: 25%, 50000 * 30 / 200000 = 7 marks in the bar, 5000
// B/s and 150000 / 5000 = 30 seconds, shown as "0:30 left". A total of 0 gives 0% and an empty
// bar. With no bytes or no time yet the rate is 0, and the rate and time left are omitted, which
// also avoids dividing by zero.
std::string TerminalFrontEnd::ProgressText(std::int64_t done, std::int64_t total, double seconds) {
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  constexpr int kWidth = 30;
  const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  std::string text = std::to_string(percent) + "% [" + bar + "] " + std::to_string(done) + "/" +
                     std::to_string(total) + " bytes";
  if (rate > 0.0) {
    text += "  " + std::to_string(std::lround(rate)) + " B/s  " +
            Clock(static_cast<double>(total - done) / rate) + " left";
  }
  return text;
}

void TerminalFrontEnd::OnGauge() {
  const ControlsModel& model = engine_.Model();
  if (!model.ProgressVisible() || model.GaugeMax() <= 0) {
    return;
  }
  // A new upload (another maximum, or the bar back at its start) starts its own clock. The bar
  // put back to 0 between two uploads is no report of its own.
  const bool new_maximum = model.GaugeMax() != last_max_;
  if (!progress_clock_.isValid() || new_maximum || model.GaugeProgress() < last_progress_) {
    progress_clock_.start();
    last_decile_ = -1;
    // With an unchanged maximum, a bar at 0 only restarts the clock. Storing 0 keeps the next
    // report from looking like another step back, so its rate is measured from this moment.
    if (!new_maximum && model.GaugeProgress() == 0) {
      last_progress_ = 0;
      return;
    }
  }
  last_max_ = model.GaugeMax();
  last_progress_ = model.GaugeProgress();
  const double seconds = static_cast<double>(progress_clock_.elapsed()) / 1000.0;
  const std::string text = ProgressText(model.GaugeProgress(), model.GaugeMax(), seconds);
  if (err_is_terminal_) {
    // The carriage return goes back to the start of the line and the escape sequence clears what
    // follows the new text, so a shorter report leaves no remains of a longer one.
    std::fprintf(err_, "\r%s\x1b[K", text.c_str());
    progress_line_open_ = true;
  } else {
    // ZANFLASH_PROGRESS=lines: a line for every status report, not only every 10 % (the bench
    // of zanflash-cli --all draws its own progress from them).
    static const bool every_report = [] {
      // Read once, on the first report that gets here, and kept for the life of the process.
      const char* progress = std::getenv("ZANFLASH_PROGRESS");
      return progress != nullptr && std::string(progress) == "lines";
    }();
    // One line per ten percent: 40 to 49 all give 4, so 47% after 41% prints nothing. The starting
    // value -1 matches no decile, so the first report of an upload is printed.
    const int decile = model.GaugePercent() / 10;
    if (decile == last_decile_ && !every_report) {
      return;
    }
    last_decile_ = decile;
    std::fprintf(err_, "upload %s\n", text.c_str());
  }
  std::fflush(err_);
}

void TerminalFrontEnd::OnProgressVisible() {
  if (!engine_.Model().ProgressVisible()) {
    if (progress_line_open_) {
      std::fputc('\n', err_);
      progress_line_open_ = false;
    }
    // Forgets the finished upload, so that the next report starts a new clock. The maximum is
    // kept: if the next upload has the same one, its opening 0 is not printed.
    last_decile_ = -1;
    last_progress_ = -1;
    progress_clock_.invalidate();
  }
}

}  // namespace zan
