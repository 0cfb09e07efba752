#pragma once

#include "tools/zanmodem-sim/sim_options.h"

namespace zan::sim {

// Sets up the device and serves the modem until SIGTERM, SIGINT or SIGHUP, or until it is
// unplugged. Returns the exit status: 0 after a normal end, 1 when the device could not be
// set up.
int RunModem(const SimOptions& options);

}  // namespace zan::sim
