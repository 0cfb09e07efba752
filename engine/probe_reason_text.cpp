/*
 * Turns a probe's reason code into fixed words; a refused permission goes through the function
 * that can also name the device's owner and group.
 */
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
      // The bare code carries no owner or group, so this yields the general wording.
      return PermissionReasonText(std::nullopt, std::nullopt);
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

namespace zan {

std::string PermissionReasonText(const std::optional<std::string>& owner,
                                 const std::optional<std::string>& group) {
  // One name alone is not enough: with an owner but no group, neither is shown.
  if (!owner || !group) {
    return "permission denied (ask the device's owner for access)";
  }
  const std::string whose = "owner " + *owner + ", group " + *group;
  if (*group == "dialout") {
    return "permission denied (" + whose + ": join the dialout group)";
  }
  // Owner root and group uucp give "permission denied (owner root, group uucp: ask root for
  // access)".
  return "permission denied (" + whose + ": ask " + *owner + " for access)";
}

}  // namespace zan
