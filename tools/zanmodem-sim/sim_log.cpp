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
  std::fprintf(stderr, "zanmodem-sim[%s]: ", g_name.c_str());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

}  // namespace zan::sim
