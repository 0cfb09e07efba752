// A bench's reading of a run's event stream on any bytes: lines that are no event are left, the
// rest are judged, and whatever came, the run gets exactly one outcome whose exit status goes
// with it; every event read back is written again as it was read.
//
// Input: the bytes of the pipe, then the way the run ended in the last byte (its exit status, or
// with the high bit set, the signal in the low bits).

#include <cstdint>
#include <string>

#include "engine/event_json.h"
#include "fuzz/fuzz_support.h"
#include "supervisor/bench_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string stream(reinterpret_cast<const char*>(data), size - 1);
  const std::uint8_t end = data[size - 1];
  zan::BenchRunEvents run(2, "ZAN 56K q3");
  // Fed in two pieces, cut anywhere: a line cut in two reads as one.
  const std::size_t cut = end % (stream.size() + 1);
  run.Feed(stream.substr(0, cut));
  run.Feed(stream.substr(cut));
  if ((end & 0x80) != 0) {
    run.End(std::nullopt, end & 0x1F);
  } else {
    run.End(static_cast<int>(end), 0);
  }
  ZAN_FUZZ_CHECK(run.TableOutcome() != zan::BenchOutcome::kRunning, "an ended run still runs");
  const zan::RunOutcome& outcome = run.Outcome();
  ZAN_FUZZ_CHECK(!zan::OutcomeText(outcome).empty(), "an outcome without a closing line");
  for (const zan::RunEvent& event : run.Events()) {
    const std::string line = zan::EncodeEvent(event);
    const std::optional<zan::RunEvent> back = zan::DecodeEvent(line);
    ZAN_FUZZ_CHECK(back.has_value(), "an event written that does not read back: " + line);
    ZAN_FUZZ_CHECK(zan::EncodeEvent(*back) == line, "an event that reads back otherwise: " + line);
  }
  (void)run.ProductText();
  (void)run.BytesSent();
  return 0;
}
