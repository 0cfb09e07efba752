/*
 * Finds how many CPUs the process can keep busy at once. UsableCores takes the count in the
 * affinity mask as the upper bound, OwnCpuMax fetches the quota line of the control group, and
 * CoresWithin lowers the bound by it. A mask that cannot be read counts as one CPU; a quota that
 * cannot be read sets no limit.
 */
#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zan::platform {

namespace {

// The cpu.max of the process's own control group (cgroup v2), or "" where there is none.
std::string OwnCpuMax() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    // The cgroup v2 entry has the form "0::/path"; dropping three characters keeps the path with
    // its leading slash.
    if (line.rfind("0::", 0) == 0) {
      std::ifstream cpu_max("/sys/fs/cgroup" + line.substr(3) + "/cpu.max");
      std::string limit;
      std::getline(cpu_max, limit);
      return limit;
    }
  }
  return "";
}

}  // namespace

unsigned CoresWithin(unsigned cpus, const std::string& cpu_max) {
  std::istringstream fields(cpu_max);
  std::string quota;
  long long period = 0;
  if (!(fields >> quota >> period) || quota == "max" || period <= 0) {
    return cpus;
  }
  long long allowed = 0;
  try {
    allowed = std::stoll(quota);
  } catch (const std::exception&) {
    return cpus;
  }
  if (allowed <= 0) {
    return cpus;
  }
  // Adding period - 1 rounds up: 150000 over 100000 gives 249999 / 100000 = 2. The clamp keeps the
  // result between 1 and cpus.
  const long long whole = (allowed + period - 1) / period;
  return static_cast<unsigned>(std::clamp<long long>(whole, 1, cpus));
}

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  unsigned cpus = 1;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    cpus = static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1U, CoresWithin(cpus, OwnCpuMax()));
}

}  // namespace zan::platform
