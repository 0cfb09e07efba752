/*
 * Both Add forms and AddVerdict build a RunEvent and pass it to Emit, which alone stamps, stores
 * and delivers it. Outcome derives its result afresh from the stored list, so it reflects only
 * what Emit has kept.
 */
#include "engine/run_recorder.h"

#include <algorithm>
#include <chrono>

namespace zan {

EventTime RunRecorder::Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An empty clock is replaced by Now, so Emit can call clock_ unchecked.
RunRecorder::RunRecorder(Clock clock) : clock_(clock ? std::move(clock) : Clock(&Now)) {}

void RunRecorder::AddSink(EventSink* sink) {
  sinks_.push_back(sink);
}

void RunRecorder::RemoveSink(EventSink* sink) {
  sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void RunRecorder::Add(EventBody body) {
  RunEvent event;
  event.body = std::move(body);
  Emit(std::move(event));
}

void RunRecorder::Add(int row, std::optional<std::string> device, EventBody body) {
  RunEvent event;
  event.row = row;
  // Set even when device is empty, which tells a row without a device from an event without a row.
  event.has_device = true;
  event.device = std::move(device);
  event.body = std::move(body);
  Emit(std::move(event));
}

void RunRecorder::Emit(RunEvent event) {
  event.time = clock_();
  if (const auto* state = std::get_if<StateEvent>(&event.body);
      state != nullptr && state->state == 0) {
    // Start Over: the scan before it is over and done with.
    std::vector<RunEvent> kept;
    for (RunEvent& earlier : events_) {
      if (std::holds_alternative<StartEvent>(earlier.body)) {
        kept.push_back(std::move(earlier));
      }
    }
    // Pruning precedes the push, so the new state 0 survives: start, 0, 1, 2, then 0 leaves start,
    // 0.
    events_ = std::move(kept);
  }
  events_.push_back(event);
  for (EventSink* sink : sinks_) {
    // The sink gets a reference into events_; adding events from within Take could invalidate it.
    sink->Take(events_.back());
  }
}

RunOutcome RunRecorder::Outcome(std::optional<double> flash_seconds) const {
  RunOutcome outcome = DeriveOutcome(events_);
  // Row 0 means the verdict concerns no row, so the given time is ignored.
  if (flash_seconds && outcome.row != 0) {
    outcome.seconds = *flash_seconds;
  }
  return outcome;
}

RunOutcome RunRecorder::AddVerdict(std::optional<double> flash_seconds) {
  RunOutcome outcome = Outcome(flash_seconds);
  RunEvent event;
  if (outcome.row >= 1 && outcome.row <= 4) {
    event.row = outcome.row;
    event.has_device = true;
    event.device = outcome.device;
  }
  event.body = VerdictOf(outcome);
  Emit(std::move(event));
  return outcome;
}

}  // namespace zan
