// Name helpers shared by the file routines (not part of the library's interface).
#pragma once

#include <string>

namespace zan::lz {

// Compares two names with the letters A to Z and a to z taken as equal.
bool EqualIgnoringCase(const std::string& a, const std::string& b);

// The name stored in the member Name, or Name itself for a plain file; is_member tells which.
// A missing file is a file-layer error.
std::string ReadStoredName(const std::string& name, bool& is_member);

}  // namespace zan::lz
