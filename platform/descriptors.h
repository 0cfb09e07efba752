// The process's open-file limit: how many descriptors it may hold, how many it holds, and
// whether it has run out.
#pragma once

#include <string>

namespace zan::platform {

struct DescriptorLimit {
  long soft = 0;  // what the process may open now
  long hard = 0;  // what the soft limit may be raised to
};

// Raises the soft limit on open files (RLIMIT_NOFILE) to the hard one where it is lower, and
// returns the limits then in force. Children started afterwards inherit the raised limit.
DescriptorLimit RaiseDescriptorLimit();

// How many descriptors the process holds open now.
long OpenDescriptorCount();

// When the process cannot open one more descriptor for lack of room (EMFILE: its own limit;
// ENFILE: the system's), the system's message for that ("Too many open files"); else "".
std::string DescriptorShortage();

}  // namespace zan::platform
