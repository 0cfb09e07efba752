// The words for why a port gave no modem, as the window's tool tip and the terminal's port
// table show them beside the row's "No modem found.", in the program's own texts' language
// (Windows-1252, as the model keeps its texts). No Qt.
#pragma once

#include <optional>
#include <string>

#include "modem/probe_reason.h"
#include "platform/places.h"
#include "platform/serial_port.h"

namespace zan {

// Empty for ProbeReason::kNone.
std::string ProbeReasonText(ProbeReason reason);

// An error of the serial port as a sentence in the program's own texts' language (UTF-8):
// the port, its device and what went wrong; in English the system's own words follow in
// parentheses.
std::string PortErrorText(const platform::ComPortError& error);

// Where COMn's device came from, in a word of that language (UTF-8).
std::string ComSourceWord(platform::ComSource source);

// The words for a device the user may not open, naming its owner and group where they are
// known: the dialout group is joined, another group's device is asked of its owner.
std::string PermissionReasonText(const std::optional<std::string>& owner,
                                 const std::optional<std::string>& group);

}  // namespace zan
