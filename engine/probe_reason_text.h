// The words for why a port gave no modem, as the window's tool tip and the terminal's port
// table show them beside the row's "No modem found.". Plain ASCII. No Qt.
#pragma once

#include <optional>
#include <string>

#include "modem/probe_reason.h"

namespace zan {

// Empty for ProbeReason::kNone.
std::string ProbeReasonText(ProbeReason reason);

// The words for a device the user may not open, naming its owner and group where they are
// known: the dialout group is joined, another group's device is asked of its owner.
std::string PermissionReasonText(const std::optional<std::string>& owner,
                                 const std::optional<std::string>& group);

}  // namespace zan
