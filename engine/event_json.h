// The run's events as JSON Lines: one object per line, UTF-8. Writing is our own small writer
// (the keys in a fixed order, `type` and `time` first); reading, for the bench that takes its
// runs' streams, goes through Qt's JSON parser.
#pragma once

#include <optional>
#include <string>

#include "engine/run_events.h"

namespace zan {

// "2026-12-18T21:50:00.123Z".
std::string Rfc3339Utc(EventTime time);

// One event as one line of JSON, without the line end. Texts the engine holds in
// Windows-1252 become UTF-8 here; other texts (paths, names) that are not well-formed UTF-8 have
// each stray byte replaced by U+FFFD.
std::string EncodeEvent(const RunEvent& event);

// The way back, for a line another run wrote; none for a line that is not one of the stream's
// objects. Texts the engine holds in Windows-1252 are turned back into it where they can be.
std::optional<RunEvent> DecodeEvent(const std::string& line);

}  // namespace zan
