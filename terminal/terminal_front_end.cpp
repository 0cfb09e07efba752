#include "terminal/terminal_front_end.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/run_log.h"
#include "payload/catalogue.h"
#include "payload/clock_text.h"
#include "payload/own_texts.h"
#include "payload/terminal_text.h"
#include "platform/clock.h"
#include "platform/output_queue.h"
#include "platform/places.h"
#include "platform/terminal.h"

namespace zan {

namespace {}  // namespace

TerminalFrontEnd::TerminalFrontEnd(Engine& engine, Options options, std::FILE* out, std::FILE* err)
    : engine_(engine), options_(options), out_(out), err_(err) {
  err_is_terminal_ = platform::IsTerminal(err_);
  ControlsModel& model = engine_.Model();
  connect(&model, &ControlsModel::logLineAdded, this, &TerminalFrontEnd::OnLogLine);
  connect(&model, &ControlsModel::gaugeChanged, this, &TerminalFrontEnd::OnGauge);
  connect(&model, &ControlsModel::progressVisibleChanged, this,
          &TerminalFrontEnd::OnProgressVisible);
  connect(&engine_, &Engine::ScanFinished, this, &TerminalFrontEnd::OnScanFinished);
  connect(&engine_, &Engine::RunEnded, this, &TerminalFrontEnd::OnRunEnded);
}

void TerminalFrontEnd::OnLogLine(int index) {
  const auto& lines = engine_.Model().LogLines();
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) {
    return;
  }
  if (progress_line_open_) {
    std::fputc('\n', err_);
    progress_line_open_ = false;
  }
  if (options_.json) {
    return;  // the line goes out as the text of its log object
  }
  std::fprintf(out_, "%s\n", TerminalLine(lines[static_cast<std::size_t>(index)]).c_str());
  std::fflush(out_);
}

void TerminalFrontEnd::ShowError(const std::string& text) {
  std::fprintf(err_, "zanflash-cli: %s\n", EscapeControlBytes(Win1252ToUtf8(text)).c_str());
  std::fflush(err_);
}

void TerminalFrontEnd::ShowRefusal(const std::string& text) {
  std::fprintf(err_, "%s\n", EscapeControlBytes(Win1252ToUtf8(text)).c_str());
  std::fflush(err_);
  // The window's box stays up while the sound plays; here the program waits for its end (a
  // clip of a few seconds), never longer than that.
  constexpr int kLongestSoundMs = 5000;
  constexpr int kStepMs = 50;
  for (int waited = 0; engine_.Player().IsPlaying() && waited < kLongestSoundMs;
       waited += kStepMs) {
    platform::Delay(kStepMs);
  }
}

void TerminalFrontEnd::CloseMainWindow() {
  Finish();
}

void TerminalFrontEnd::EndInterrupted(int /*signal_number*/, bool /*in_boot_loader*/) {
  Finish();  // the engine has recorded the signal and where the modem was
}

void TerminalFrontEnd::Finish() {
  if (ended_) {
    return;
  }
  // The closing lines (the verdict's event, the notice below, the verdict) are never left out.
  platform::KeepAllOutput();
  End(ClosingVerdict(engine_.Recorder().AddVerdict(FlashSeconds())));
}

double TerminalFrontEnd::FlashSeconds() const {
  return engine_.FlashSeconds();
}

// The verdict is the last line on stderr.
void TerminalFrontEnd::End(const Verdict& verdict) {
  if (ended_) {
    return;
  }
  ended_ = true;
  engine_.Timer1().stop();
  verdict_ = verdict;
  if (progress_line_open_) {
    std::fputc('\n', err_);
    progress_line_open_ = false;
  }
  const FlashRecord& outcome = engine_.Outcome();
  if (run_log_ != nullptr &&
      (run_log_->NamedFile() || outcome.flash_started || outcome.incompatible)) {
    std::string error;
    if (run_log_->Write(verdict, &error).empty()) {
      std::fprintf(err_, "zanflash-cli: %s\n",
                   Say(OwnText::kNoRunLog, {EscapeControlBytes(error)}).c_str());
    }
  }
  if (const platform::OutputQueue* queued = platform::QueuedStdout();
      queued != nullptr && queued->DroppedLines() > 0) {
    std::fprintf(
        err_, "zanflash-cli: %s\n",
        Say(OwnText::kStdoutLinesLeftOut, {std::to_string(queued->DroppedLines())}).c_str());
  }
  if (!options_.bench_run) {
    std::fprintf(err_, "zanflash-cli: %s\n", verdict.text.c_str());
  }
  std::fflush(err_);
  emit Finished(verdict.exit_status);
}

// One line per row: the port, the device it probed, what the scan found and the box.
void TerminalFrontEnd::PrintPortTable() {
  if (options_.quiet || options_.bench_run) {
    return;
  }
  const ControlsModel& model = engine_.Model();
  std::array<std::string, ControlsModel::kRows + 1> devices;
  std::size_t width = 0;
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    devices[static_cast<std::size_t>(n)] = EscapeControlBytes(engine_.ComMapping().DevicePath(n));
    if (devices[static_cast<std::size_t>(n)].empty()) {
      devices[static_cast<std::size_t>(n)] = "-";
    }
    width = std::max(width, devices[static_cast<std::size_t>(n)].size());
  }
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    std::string device = devices[static_cast<std::size_t>(n)];
    device.resize(width, ' ');
    std::string line =
        "COM" + std::to_string(n) + "  " + device + "  " + Win1252ToUtf8(model.RowText(n));
    if (!model.RowReason(n).empty()) {
      line += "  (" + Win1252ToUtf8(model.RowReason(n)) + ")";
    }
    if (model.BoxEnabled(n)) {
      line += "  " + Say(model.Ticked(n) ? OwnText::kRowSelected : OwnText::kRowSelectable);
    }
    std::fprintf(err_, "%s\n", EscapeControlBytes(line).c_str());
  }
  std::fflush(err_);
}

void TerminalFrontEnd::OnScanFinished() {
  if (ended_ || scan_reported_) {
    return;
  }
  scan_reported_ = true;
  ControlsModel& model = engine_.Model();
  if (engine_.State().ModemsFound == 0) {
    PrintPortTable();
    return;  // the final step follows and ends the run
  }
  // The table shows the box that will be flashed: --port is applied first.
  if (options_.port != 0 && model.BoxEnabled(options_.port) && !model.Ticked(options_.port)) {
    model.UserClick(options_.port);
  }
  PrintPortTable();
  if (options_.port != 0 && !model.BoxEnabled(options_.port)) {
    engine_.RecordRefusal(
        ErrorKind::kNotSelectable,
        Verdict::NotSelectable(options_.port, engine_.ComMapping().DevicePath(options_.port)).text);
    Finish();
    return;
  }
  if (!options_.flash) {
    Finish();
    return;
  }
  if (!model.FlashEnabled()) {
    engine_.RecordRefusal(ErrorKind::kOther, Say(OwnText::kNoBoxTicked));
    Finish();
    return;
  }
  engine_.Button2Click();
}

void TerminalFrontEnd::OnRunEnded() {
  // An error inside a flash run (the modem vanished, a file could not be written) also ends in
  // the final step; its message is already on stderr, and the verdict names it.
  Finish();
}

std::string TerminalFrontEnd::ProgressText(std::int64_t done, std::int64_t total, double seconds,
                                           int columns) {
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
  const std::string head = std::to_string(percent) + "% [";
  const std::string bytes =
      "] " + Say(OwnText::kProgressBytes, {std::to_string(done), std::to_string(total)});
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  std::string speed;
  if (rate > 0.0) {
    speed = "  " + std::to_string(std::lround(rate)) + " B/s  " +
            Say(OwnText::kProgressLeft, {Clock(static_cast<double>(total - done) / rate)});
  }
  int width = kBarWidth;
  if (columns > 0) {
    // A line that reaches the last column makes some terminals wrap: stay one short of it. The
    // bar gives way first, then the speed, then the end of the line.
    const int room = columns - 1;
    // Sized for "100%" and a count as long as the total, so that the bar keeps its width
    // while the numbers grow.
    const std::string total_text = std::to_string(total);
    const std::size_t widest =
        std::string("100% [").size() +
        ScreenWidth("] " + Say(OwnText::kProgressBytes, {total_text, total_text}));
    auto fixed = [&] { return static_cast<int>(widest + speed.size()); };
    if (fixed() + kMinBarWidth > room) {
      speed.clear();
    }
    width = std::max(kMinBarWidth, std::min(kMaxBarWidth, room - fixed()));
  }
  const int filled = total > 0 ? static_cast<int>(done * width / total) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(static_cast<std::size_t>(width), '.');
  std::string text = head + bar + bytes + speed;
  if (columns > 0 && static_cast<int>(text.size()) > columns - 1) {
    text.resize(static_cast<std::size_t>(std::max(0, columns - 1)));
  }
  return text;
}

void TerminalFrontEnd::OnGauge() {
  const ControlsModel& model = engine_.Model();
  if (options_.quiet || options_.bench_run || !model.ProgressVisible() || model.GaugeMax() <= 0) {
    return;
  }
  // A new upload (another maximum, or the bar back at its start) starts its own clock. The bar
  // put back to 0 between two uploads is no report of its own.
  const bool new_maximum = model.GaugeMax() != last_max_;
  if (!progress_clock_.isValid() || new_maximum || model.GaugeProgress() < last_progress_) {
    progress_clock_.start();
    last_decile_ = -1;
    if (!new_maximum && model.GaugeProgress() == 0) {
      last_progress_ = 0;
      return;
    }
  }
  last_max_ = model.GaugeMax();
  last_progress_ = model.GaugeProgress();
  const double seconds = static_cast<double>(progress_clock_.elapsed()) / 1000.0;
  if (err_is_terminal_) {
    // The width is read at every redraw, so that the bar follows a resized window.
    const std::string text = ProgressText(model.GaugeProgress(), model.GaugeMax(), seconds,
                                          platform::TerminalColumns(err_));
    std::fprintf(err_, "\r%s\x1b[K", text.c_str());
    progress_line_open_ = true;
  } else {
    const int decile = model.GaugePercent() / 10;
    if (decile == last_decile_) {
      return;
    }
    last_decile_ = decile;
    const std::string text = ProgressText(model.GaugeProgress(), model.GaugeMax(), seconds);
    std::fprintf(err_, "%s\n", Say(OwnText::kUploadLine, {text}).c_str());
  }
  std::fflush(err_);
}

void TerminalFrontEnd::OnProgressVisible() {
  if (!engine_.Model().ProgressVisible()) {
    if (progress_line_open_) {
      std::fputc('\n', err_);
      progress_line_open_ = false;
    }
    last_decile_ = -1;
    last_progress_ = -1;
    progress_clock_.invalidate();
  }
}

}  // namespace zan
