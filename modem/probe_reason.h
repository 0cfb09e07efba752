// Why the probe of a port found no modem there, for the front ends to explain. The port row
// itself only says "No modem found."; this is kept beside it.
#pragma once

#include <array>
#include <cstdint>

namespace zan {

enum class ProbeReason : std::uint8_t {
  kNone,              // not probed yet, or something answered
  kNoSuchDevice,      // nothing behind the port's name
  kNotSerial,         // something is there, but no serial device
  kPermissionDenied,  // the user may not open the device
  kBusy,              // another program holds the port
  kPortFailed,        // the device went away or could not take the command
  kNothingAnswered,   // the port opened, but nothing answered "AT"
  kNoStartAnswer,     // a boot loader answered, then not the request to start the modem code
};

// One entry per port, index 1 to 4; index 0 is unused.
struct ProbeReasons {
  std::array<ProbeReason, 5> Port{};
};

}  // namespace zan
