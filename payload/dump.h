// The debug information dump: nine lines, always in English, that list the configuration read
// from the trailer.
#pragma once

#include <string>
#include <vector>

#include "payload/config.h"
#include "payload/log_sink.h"

namespace zan {

// The nine lines for a configuration, Windows-1252 bytes.
std::vector<std::string> DumpLines(const TTrailerConfig& config);

// Writes the nine lines of config to log, one call per line.
void DumpConfig(const TTrailerConfig& config, const LogSink& log);

}  // namespace zan
