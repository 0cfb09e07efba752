// Text bound for a terminal or a pipe: control bytes in it (from a trailer or a modem) must not
// reach the terminal as they are, where they could move the cursor or change its settings.
#pragma once

#include <string>

namespace zan {

// The text with every byte below 32 and the byte 127 written as \xNN (two lowercase hex digits,
// "\x1b" for ESC); every other byte, UTF-8 sequences included, as it is.
std::string EscapeControlBytes(const std::string& text);

// One line of Windows-1252 text for a terminal: its own line ends left out (a log line may
// carry the modem's, from the debug echo), turned into UTF-8, control bytes escaped.
std::string TerminalLine(const std::string& win1252);

}  // namespace zan
