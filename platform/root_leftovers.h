// The temporary files that older builds, and runs from before each run had a folder of its own,
// left directly in the drive-C folder.
#pragma once

#include <string>

namespace zan::platform {

// Removes the file of that program name ("c:\~1~Z~6~2.$$$", or a name of the current directory)
// directly in DriveCRoot(), when it is a regular file of this user: a symbolic link, a folder, a
// FIFO or a file of somebody else under the name stays as it is, and no link is followed. A
// read-only file goes as well. False when nothing was removed; never throws (a refused or
// missing drive-C folder holds nothing of ours).
bool RemoveRootLeftover(const std::string& dos_name) noexcept;

}  // namespace zan::platform
