#pragma once

#include <string>

namespace zan::sim {

// Diagnostics on stderr, written only with --verbose. Each line names the instance by its
// link, since several simulators often share one terminal.
void SetLog(bool verbose, const std::string& name);
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zan::sim
