// Well-known places of the program on this system: the COM devices, the folder that stands for
// the root of drive C:, the program's own file. No Qt.
#pragma once

#include <string>

namespace zan::platform {

// The device behind COMn (n 1 to 4): $ZANFLASH_COMn when set, else /dev/ttyS(n-1).
std::string ComDevicePath(int n);

// The folder that stands for the root of drive C:, without a trailing '/'. It is
// $ZANFLASH_DRIVE_C when set, else $XDG_RUNTIME_DIR/zanflash, else /tmp/zanflash-<uid>.
// The folder is created with mode 0700 when missing. It is refused (FileError) when it is a
// symbolic link, not a directory, or not owned by the user, so that nobody else can read the
// firmware images put there or plant names in it.
std::string DriveCRoot();

// Maps one of the program's fixed temporary names onto this system: a name that begins with
// "c:\" (any letter case) lies in DriveCRoot(), any other name in the current directory. The
// name part itself is kept as it is.
std::string MapProgramPath(const std::string& dos_name);

// The full path of the program's own file: /proc/self/exe resolved, else argv0 made absolute.
std::string OwnExecutablePath(const char* argv0);

}  // namespace zan::platform
