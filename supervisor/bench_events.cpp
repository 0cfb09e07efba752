#include "supervisor/bench_events.h"

#include <algorithm>
#include <array>

#include "engine/event_json.h"
#include "payload/catalogue.h"

namespace zan {

BenchOutcome BenchOutcomeOf(OutcomeKind outcome) {
  switch (outcome) {
    case OutcomeKind::kFlashed:
      return BenchOutcome::kFlashed;
    case OutcomeKind::kUpToDate:
    case OutcomeKind::kNotNeeded:
      return BenchOutcome::kUpToDate;
    case OutcomeKind::kFailed:
      return BenchOutcome::kFailed;
    case OutcomeKind::kNoModem:
      return BenchOutcome::kNoModem;
    case OutcomeKind::kIncompatible:
      return BenchOutcome::kIncompatible;
    case OutcomeKind::kInterrupted:
      return BenchOutcome::kStopped;
    case OutcomeKind::kFound:  // a bench's run always flashes: one that did not, did not end
    case OutcomeKind::kError:
      break;
  }
  return BenchOutcome::kError;
}

void BenchRunEvents::Take(const std::string& line, std::vector<RunEvent>& taken) {
  if (line.empty()) {
    return;
  }
  std::optional<RunEvent> event = DecodeEvent(line);
  if (!event) {
    ++bad_lines_;
    return;
  }
  if (const auto* progress = std::get_if<ProgressEvent>(&event->body)) {
    // A new upload: another image, or the count back at the start.
    if (!upload_ || upload_->image != progress->image || progress->bytes < upload_->progress.done) {
      upload_ = Upload{progress->image, {}, upload_ ? upload_->number + 1 : 1};
    }
    upload_->progress = {progress->bytes, progress->total};
  } else if (const auto* verdict = std::get_if<VerdictEvent>(&event->body)) {
    verdict_ = *verdict;
  }
  events_.push_back(*event);
  taken.push_back(std::move(*event));
}

std::vector<RunEvent> BenchRunEvents::Feed(const std::string& bytes) {
  std::vector<RunEvent> taken;
  buffer_ += bytes;
  std::size_t start = 0;
  for (std::size_t end; (end = buffer_.find('\n', start)) != std::string::npos; start = end + 1) {
    Take(buffer_.substr(start, end - start), taken);
  }
  buffer_.erase(0, start);
  if (!ended_) {
    outcome_ = DeriveOutcome(events_);
  }
  return taken;
}

std::vector<RunEvent> BenchRunEvents::End(std::optional<int> exit_status, int signal) {
  std::vector<RunEvent> taken;
  if (ended_) {
    return taken;
  }
  Take(buffer_, taken);
  buffer_.clear();
  ended_ = true;
  std::vector<RunEvent> events = events_;
  if (!verdict_ && !exit_status && (signal == 1 || signal == 2 || signal == 15)) {
    // Stopped before it could say so itself: where its events left the modem is all there is.
    const RunOutcome so_far = DeriveOutcome(events_);
    bool in_flash = false;
    for (const RunEvent& event : events_) {
      if (const auto* state = std::get_if<StateEvent>(&event.body)) {
        in_flash = state->state == 21 || (in_flash && state->state != 0 && state->state != 99);
      }
    }
    RunEvent stop;
    stop.time = events_.empty() ? 0 : events_.back().time;
    stop.body = InterruptEvent{signal, in_flash, so_far.boot_loader};
    events.push_back(stop);
  }
  outcome_ = DeriveOutcome(events);
  // Its own verdict says what became of it, boot loader and all; the table takes that.
  if (verdict_) {
    outcome_.outcome = verdict_->outcome;
    outcome_.reason = verdict_->reason;
    outcome_.boot_loader = verdict_->boot_loader;
    outcome_.exit_status = verdict_->exit_status;
  }
  // Without a verdict, a run that crashed or ended with a status but no word is an error;
  // whether its modem sits in its boot loader is still what its events said.
  crashed_ = !verdict_ && !(outcome_.outcome == OutcomeKind::kInterrupted);
  return taken;
}

BenchOutcome BenchRunEvents::TableOutcome() const {
  if (!ended_) {
    return BenchOutcome::kRunning;
  }
  return crashed_ ? BenchOutcome::kError : BenchOutcomeOf(outcome_.outcome);
}

OutcomeKind BenchRunEvents::FinalOutcome() const {
  return crashed_ ? OutcomeKind::kError : outcome_.outcome;
}

std::string BenchRunEvents::LastLogLine() const {
  for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
    if (const auto* log = std::get_if<LogLineEvent>(&event->body)) {
      return Win1252ToUtf8(log->text);
    }
  }
  return std::string();
}

std::string BenchRunEvents::ProductText() const {
  const PortEvent* port = nullptr;
  for (const RunEvent& event : events_) {
    if (const auto* each = std::get_if<PortEvent>(&event.body); each != nullptr && event.row == 1) {
      port = each;
    }
  }
  if (port == nullptr) {
    return std::string();
  }
  switch (port->found) {
    case PortFound::kModem:
      return Win1252ToUtf8(product_word_ + CatalogueText(CatalogueRow::kModemFound, language_));
    case PortFound::kOtherProduct:
      // As the window's row says it; the port event holds the modem's own answer.
      return Win1252ToUtf8(CatalogueText(CatalogueRow::kModemIsNotA, language_) + product_word_ +
                           ".");
    case PortFound::kBootLoader:
    case PortFound::kNothing:
    case PortFound::kBusy:
    case PortFound::kPermission:
    case PortFound::kNoDevice:
    case PortFound::kNotSerial:
      break;
  }
  const std::string text = CatalogueText(CatalogueRow::kNoModemFound, language_);
  return Win1252ToUtf8(port->reason.empty() ? text : text + "  (" + port->reason + ")");
}

std::optional<std::int64_t> BenchRunEvents::BytesSent() const {
  // Per image: the most handed to the port, its whole text once the boot loader took it.
  std::array<std::optional<std::int64_t>, 2> sent;
  for (const RunEvent& event : events_) {
    if (const auto* progress = std::get_if<ProgressEvent>(&event.body)) {
      auto& image = sent[progress->image == ImageKind::kBoot ? 0 : 1];
      image = std::max(image.value_or(0), progress->bytes);
    } else if (const auto* done = std::get_if<ImageEvent>(&event.body); done && done->uploaded) {
      auto& image = sent[done->kind == ImageKind::kBoot ? 0 : 1];
      image = std::max(image.value_or(0), done->programmed ? done->bytes : done->sent);
    }
  }
  if (!sent[0] && !sent[1]) {
    return std::nullopt;
  }
  return sent[0].value_or(0) + sent[1].value_or(0);
}

std::optional<double> BenchRunEvents::Seconds() const {
  if (events_.size() < 2) {
    return std::nullopt;
  }
  return static_cast<double>(events_.back().time - events_.front().time) / 1000.0;
}

}  // namespace zan
