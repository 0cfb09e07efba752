#include "engine/probe_reason_text.h"

namespace zan {

std::string ProbeReasonText(ProbeReason reason) {
  switch (reason) {
    case ProbeReason::kNone:
      return {};
    case ProbeReason::kNoSuchDevice:
      return "no such device";
    case ProbeReason::kNotSerial:
      return "not a serial device";
    case ProbeReason::kPermissionDenied:
      return "permission denied (join the dialout group)";
    case ProbeReason::kBusy:
      return "busy: held by another program";
    case ProbeReason::kPortFailed:
      return "the port failed: the device went away or did not take the command";
    case ProbeReason::kNothingAnswered:
      return "nothing answered on the port";
    case ProbeReason::kNoStartAnswer:
      return "a boot loader answered, but did not start the modem code";
  }
  return {};
}

}  // namespace zan
