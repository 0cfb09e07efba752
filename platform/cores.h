// How many cores the process has to run on.
#pragma once

#include <string>

namespace zan::platform {

// The CPUs of the process's affinity mask, fewer when its control group's CPU quota allows
// fewer (cpu.max), at least 1.
unsigned UsableCores();

// Of cpus CPUs, how many a control group's cpu.max line lets the process keep busy: all of them
// for "max PERIOD" or a line it cannot read, else the quota over the period, rounded up.
unsigned CoresWithin(unsigned cpus, const std::string& cpu_max);

}  // namespace zan::platform
