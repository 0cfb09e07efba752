// The events of the run as it goes: each is stamped with the time, kept for the run's outcome
// and its run log, and handed at once to every sink (the terminal's --json, the bench's pipe).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"
#include "engine/run_outcome.h"

namespace zan {

class RunRecorder {
 public:
  using Clock = std::function<EventTime()>;

  // The system's clock: milliseconds since 1970 UTC.
  static EventTime Now();

  explicit RunRecorder(Clock clock = Clock());

  // Sinks get every event from now on; each must outlive its use here.
  void AddSink(EventSink* sink);
  void RemoveSink(EventSink* sink);

  // One event without a row, or of row `row` (1 to 4) and its device (none: the row has none).
  void Add(EventBody body);
  void Add(int row, std::optional<std::string> device, EventBody body);

  // The events so far. Start Over begins a new scan: what came before it is dropped, the start
  // of the run kept.
  const std::vector<RunEvent>& Events() const { return events_; }

  // The outcome of the events so far, and its verdict with the row and device it is about,
  // handed to the sinks as the last event. `flash_seconds`, where given, is the time of the
  // flash run as the engine's own clock took it from FLASH! on (the events see its first step).
  RunOutcome Outcome(std::optional<double> flash_seconds = std::nullopt) const;
  RunOutcome AddVerdict(std::optional<double> flash_seconds = std::nullopt);

 private:
  void Emit(RunEvent event);

  Clock clock_;
  std::vector<EventSink*> sinks_;
  std::vector<RunEvent> events_;
};

}  // namespace zan
