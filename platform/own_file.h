// Files the program writes for the user at a name the user gave or a folder of the user's (the
// run log, the window's Save As): only a regular file of its own is ever replaced, always whole.
// No Qt.
#pragma once

#include <string>

#include "platform/file.h"

namespace zan::platform {

// Why the program may not write its file at `path`: a name that exists and is a symbolic link,
// anything but a regular file (a device, a FIFO, a folder), or the same file as `protect` (the
// release the run reads). kNone when nothing is there or a regular file may be replaced.
FileReason WhyNotOwnFile(const std::string& path, const std::string& protect = std::string());

// Writes `bytes` as the whole new content of `path`: into a fresh temporary name beside it
// (never an existing one), flushed to the disk, then renamed over `path`. What WhyNotOwnFile
// refuses is refused. On any failure (a full disk, a short write) the temporary name is removed,
// `path` stays as it was, and FileError says why. New files get `mode` less the umask. `protect`
// is as for WhyNotOwnFile.
void ReplaceOwnFile(const std::string& path, const std::string& bytes, unsigned mode = 0644,
                    const std::string& protect = std::string());

// The same for `name` in the folder opened as `dir_fd` (`folder` is its path, for messages).
void ReplaceOwnFileAt(int dir_fd, const std::string& folder, const std::string& name,
                      const std::string& bytes, unsigned mode);

// The folder `path` for files of the program's own (the run logs), opened without following a
// link: its parents are made as needed, the folder itself with mode 0700 when it is missing.
// Refused (FileError) when it is a symbolic link, not a folder, or not the user's. `*created`
// tells whether this call made it; the mode of a folder that was there is left alone.
// Returns the open descriptor (the caller closes it).
int OpenOwnFolder(const std::string& path, bool* created);

}  // namespace zan::platform
