// The words for why a port gave no modem, as the window's tool tip and the terminal's port
// table show them beside the row's "No modem found.". Plain ASCII. No Qt.
#pragma once

#include <string>

#include "modem/probe_reason.h"

namespace zan {

// Empty for ProbeReason::kNone.
std::string ProbeReasonText(ProbeReason reason);

}  // namespace zan
