// zanmodem-sim: a simulated ZAN 56K q3 modem on a pseudo-terminal.
#include <cstdio>
#include <string>

#include "platform/option_table.h"
#include "tools/zanmodem-sim/sim_loop.h"
#include "tools/zanmodem-sim/sim_options.h"
#include "zan_version.h"

// Parses first and starts the modem only on kRun, the one outcome that leaves the switch. Help and
// version print to standard output and return 0; bad usage returns what UsageError makes of the
// message and the status 2.
int main(int argc, char** argv) {
  zan::sim::SimOptions options;
  std::string error;
  switch (zan::sim::ParseOptions(argc, argv, &options, &error)) {
    case zan::sim::ParseOutcome::kHelp:
      std::fputs(zan::sim::UsageText().c_str(), stdout);
      return 0;
    case zan::sim::ParseOutcome::kVersion:
      std::printf("zanmodem-sim %s\n", zan::kZanVersion);
      return 0;
    case zan::sim::ParseOutcome::kBadUsage:
      return zan::platform::UsageError("zanmodem-sim", error, 2);
    case zan::sim::ParseOutcome::kRun:
      break;
  }
  return zan::sim::RunModem(options);
}
