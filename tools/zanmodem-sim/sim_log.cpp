#include "tools/zanmodem-sim/sim_log.h"

#include <cstdarg>
#include <cstdio>

namespace zan::sim {
namespace {

bool g_verbose = false;
std::string g_name;

}  // namespace

void SetLog(bool verbose, const std::string& name) {
  g_verbose = verbose;
  g_name = name;
}

void Log(const char* format, ...) {
  if (!g_verbose) {
    return;
  }
  // One write per line, so that the lines of several instances do not interleave.
  char text[1024];
  va_list args;
  va_start(args, format);
  // The analyser does not see va_start above.
  ::vsnprintf(text, sizeof text, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
  va_end(args);
  std::fprintf(stderr, "zanmodem-sim[%s]: %s\n", g_name.c_str(), text);
}

}  // namespace zan::sim
