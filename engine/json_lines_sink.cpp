/*
 * Writes each event as one flushed JSON line, stamping a set device onto a copy first; a short
 * write or failed flush stops all later output.
 */
#include "engine/json_lines_sink.h"

#include "engine/event_json.h"

namespace zan {

void JsonLinesSink::Take(const RunEvent& event) {
  if (failed_ || out_ == nullptr) {
    return;
  }
  std::string line;
  if (device_) {
    RunEvent placed = event;
    placed.has_device = true;
    placed.device = device_;
    line = EncodeEvent(placed);
  } else {
    line = EncodeEvent(event);
  }
  line += '\n';
  failed_ = std::fwrite(line.data(), 1, line.size(), out_) != line.size() || std::fflush(out_) != 0;
}

}  // namespace zan
