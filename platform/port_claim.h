// The claims that serial programs respect on a device before they use it: the exclusive mode of
// the terminal (TIOCEXCL), an advisory lock on the device (flock) and the UUCP lock file
// (LCK..NAME holding the owner's PID in the system's lock folder). The terminal's exclusive mode
// does not stop root, and the other two bind only those who look: a port is taken here only when
// none of them is held by another program, so a held port is busy for every user. No Qt.
#pragma once

#include <string>
#include <vector>

namespace zan::platform {

class PortClaim {
 public:
  enum class Refusal {
    kNone,
    kMissing,     // nothing at the path
    kNotSerial,   // something that is not a serial device (a file, a FIFO, /dev/null)
    kPermission,  // the user may not open it
    kBusy,        // another program holds it (`why` says which claim)
  };

  // Looks at `device` (a canonical path) through a descriptor of its own, closed again before
  // it returns: refused when it is held exclusively by another opener, when its flock is held,
  // or when a UUCP lock file names a live process other than this one; a lock file whose
  // process is gone is removed. `why` says what was found. The terminal's exclusive mode is
  // only looked at, never changed.
  static Refusal Check(const std::string& device, std::string* why);

  // Takes the flock on the descriptor the port was opened with; it goes with that descriptor.
  // False when another program took it meanwhile.
  static bool Lock(int fd);

  // The UUCP lock file of a device: "LCK.." and the path below /dev with '/' as '_'
  // ("/dev/ttyUSB0": "LCK..ttyUSB0", "/dev/pts/3": "LCK..pts_3").
  static std::string LockFileName(const std::string& device);
  // The folders looked in for lock files: $ZANFLASH_TEST_LOCK_DIR alone when set (for tests),
  // else /var/lock and /run/lock.
  static std::vector<std::string> LockFolders();
};

}  // namespace zan::platform
