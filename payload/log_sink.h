// Where the payload steps write their event-log lines: one call per line, Windows-1252 bytes.
#pragma once

#include <functional>
#include <string>

namespace zan {

using LogSink = std::function<void(const std::string& line)>;

}  // namespace zan
