// Well-known places of the program on this system: the COM devices, the folder that stands for
// the root of drive C:, the program's own file. No Qt.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zan::platform {

// Where the device of a COM port came from.
enum class ComSource {
  kNone,         // no device: the row stays empty
  kOption,       // the command line (--com N=DEVICE, --port DEVICE)
  kEnvironment,  // $ZANFLASH_COMn
  kDiscovered,   // the machine's serial devices, in the discovery's order
  kLegacy,       // ZANFLASH_PORTS=legacy: /dev/ttyS0 to /dev/ttyS3
};

struct ComAssignment {
  std::string device;  // empty: no device
  ComSource source = ComSource::kNone;
};

// "option", "environment", "discovered", "legacy", "none".
const char* ComSourceName(ComSource source);

// Sets COMn's device from the command line; an empty device leaves the row without one. It wins
// over the environment and the discovery.
void SetComOption(int n, const std::string& device);
void ClearComOptions();

// The serial devices of the machine in the order COM ports take them; without one, nothing is
// discovered. The list is asked for once and kept until RefreshComMapping.
void SetComDiscovery(std::function<std::vector<std::string>()> discover);
// Forgets the discovered list so that the next use asks for it again (a device plugged in).
void RefreshComMapping();

// COMn's device (n 1 to 4). Per row: the command line, else $ZANFLASH_COMn, else (with
// ZANFLASH_PORTS=legacy) /dev/ttyS(n-1), else the next discovered device that no other row names
// already. The discovered devices fill the rows left in order.
ComAssignment ComAssignmentOf(int n);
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
