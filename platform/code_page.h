// Windows-1252, the code page of every text the program stores (the trailer, the catalogue, the
// name an LZ member stores), and UTF-8, the texts of this system (file names, terminals, the
// window). No Qt.
#pragma once

#include <optional>
#include <string>

namespace zan::platform {

// Windows-1252 bytes to UTF-8 (0x80 to 0x9F included; the five unassigned codes become the
// C1 control characters of the same value).
std::string Win1252ToUtf8(const std::string& text);
// The way back, for texts that come in as UTF-8 (a tool's command line, a file name). Empty when
// the text is not well-formed UTF-8 or holds a character the code page does not have.
std::optional<std::string> Utf8ToWin1252(const std::string& text);

// Whether the byte is one of the five codes the code page leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D): no character, and a C1 control character once converted.
bool IsUnassignedWin1252(unsigned char byte);

}  // namespace zan::platform
