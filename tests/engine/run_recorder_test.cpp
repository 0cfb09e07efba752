// The run's events as they happen: stamped, kept, handed to the sinks, a new scan on Start Over,
// and the verdict last.
#include "engine/run_recorder.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/json_lines_sink.h"

namespace zan {
namespace {

class Collect : public EventSink {
 public:
  // Every event handed over is copied and kept here, also those the recorder drops from its own
  // list when a new scan begins.
  void Take(const RunEvent& event) override { events.push_back(event); }
  std::vector<RunEvent> events;
};

TEST(RunRecorderTest, EventsAreStampedKeptAndHandedOnWithTheVerdictLast) {
  EventTime now = 1000;
  // The clock steps by 5 before it answers, so the first stamp is 1005. One more call per event
  // would shift every later stamp.
  RunRecorder recorder([&now] { return now += 5; });
  Collect sink;
  recorder.AddSink(&sink);
  StartEvent start;
  start.flash = false;
  recorder.Add(start);
  recorder.Add(StateEvent{0, "start_up", false});
  PortEvent busy;
  busy.source = PortSource::kOption;
  busy.found = PortFound::kBusy;
  recorder.Add(1, std::string("/dev/ttyUSB0"), busy);
  recorder.Add(StateEvent{5, "scan_report", false});
  recorder.Add(StateEvent{99, "final", false});
  // Asking for the outcome in mid-run adds no event: the sink's final nine are five up to here,
  // three of the second scan and the verdict.
  EXPECT_EQ(recorder.Outcome().reason, OutcomeReason::kBusy);

  // Start Over: a new scan, this time with the modem there.
  PortEvent modem = busy;
  modem.found = PortFound::kModem;
  modem.product = "ZAN 56K q3";
  modem.selectable = true;
  // State 0 after a finished scan makes the recorder forget that scan but keep the start event.
  // Four events remain: start, state 0, port and state 5.
  recorder.Add(StateEvent{0, "start_up", false});
  recorder.Add(1, std::string("/dev/ttyUSB0"), modem);
  recorder.Add(StateEvent{5, "scan_report", false});
  ASSERT_EQ(recorder.Events().size(), 4u);
  EXPECT_TRUE(std::holds_alternative<StartEvent>(recorder.Events()[0].body));

  const RunOutcome outcome = recorder.AddVerdict();
  EXPECT_EQ(outcome.outcome, OutcomeKind::kFound);
  ASSERT_EQ(sink.events.size(), 9u);
  const auto* verdict = std::get_if<VerdictEvent>(&sink.events.back().body);
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->exit_status, 0);
  // The verdict is stamped by the same clock as the rest: event 0 carries 1005 and event 8 carries
  // 1045.
  for (std::size_t i = 0; i < sink.events.size(); ++i) {
    EXPECT_EQ(sink.events[i].time, 1005 + 5 * static_cast<EventTime>(i));
  }
  EXPECT_EQ(sink.events[2].row, 1);
  EXPECT_EQ(sink.events[2].device, std::optional<std::string>("/dev/ttyUSB0"));
}

TEST(RunRecorderTest, TheJsonLinesSinkWritesALineEachWithTheBenchsDevice) {
  char* text = nullptr;
  std::size_t size = 0;
  // The buffer's address and size are only settled once the stream is flushed or closed, so they
  // are read after fclose. The caller then frees the buffer.
  std::FILE* out = ::open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  {
    JsonLinesSink sink(out);
    RunRecorder recorder([] { return EventTime{0}; });
    recorder.AddSink(&sink);
    recorder.Add(LogLineEvent{"one", 14});
    // The device is set between the two events, so only the second line carries it, filled in by
    // the sink because the event brings none itself.
    sink.SetDevice(std::string("/dev/ttyACM0"));
    recorder.Add(2, std::nullopt, LogLineEvent{"two", std::nullopt});
    EXPECT_FALSE(sink.Failed());
  }
  std::fclose(out);
  const std::string written(text, size);
  std::free(text);
  EXPECT_EQ(written,
            "{\"type\":\"log\",\"time\":\"1970-01-01T00:00:00.000Z\",\"text\":\"one\","
            "\"catalogue_row\":14}\n"
            "{\"type\":\"log\",\"time\":\"1970-01-01T00:00:00.000Z\",\"row\":2,"
            "\"device\":\"/dev/ttyACM0\",\"text\":\"two\",\"catalogue_row\":null}\n");
}

}  // namespace
}  // namespace zan
