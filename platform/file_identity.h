// Whether two names lead to one file. Names are no help here: a symbolic link to a folder, a
// hard link or "." in a path give one file many names, and on this platform two names that
// differ only in letter case are two files.
#pragma once

#include <string>

namespace zan::platform {

// True when both names exist and lead to the same file (the same device and inode, symbolic
// links followed). False when either does not exist or cannot be examined.
bool SameExistingFile(const std::string& a, const std::string& b) noexcept;

}  // namespace zan::platform
