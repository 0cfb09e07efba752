// Well-known places of the program on this system: the COM devices, the folder that stands for
// the root of drive C:, this run's own folder inside it, the program's own file. No Qt.
#pragma once

#include <array>
#include <functional>
#include <optional>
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

// Which device each of COM1 to COM4 stands for in a run. Its creator (the front end) sets the
// command line's devices and the discovery once; what follows reads it. Per row: the command
// line, else $ZANFLASH_COMn, else (with ZANFLASH_PORTS=legacy) /dev/ttyS(n-1), else the next
// discovered device that no other row names already. The discovered devices fill the rows left
// in order.
class ComMap {
 public:
  // The serial devices of the machine in the order COM ports take them.
  using Discovery = std::function<std::vector<std::string>()>;

  // Sets COMn's device from the command line; an empty device leaves the row without one. It
  // wins over the environment and the discovery.
  void SetOption(int n, const std::string& device);
  // Without a discovery, nothing is discovered. The list is asked for on the first lookup that
  // needs it and kept until Refresh.
  void SetDiscovery(Discovery discover);
  // Forgets the discovered list so that the next lookup asks for it again (a device plugged in).
  void Refresh();

  // COMn's device (n 1 to 4); nothing for any other n.
  ComAssignment AssignmentOf(int n) const;
  std::string DevicePath(int n) const;

 private:
  static constexpr int kRows = 4;
  // The assignment of row n by the command line, the environment or the legacy names alone.
  std::optional<ComAssignment> FixedAssignment(int n) const;

  std::array<std::optional<std::string>, kRows + 1> option_;  // index 1 to 4
  Discovery discover_;
  // The discovery's answer, taken once: a lookup only fills it in.
  mutable std::optional<std::vector<std::string>> discovered_;
};

// The private folder under which every run keeps its temporary files, without a trailing '/'.
// It is $ZANFLASH_DRIVE_C when set, else $XDG_RUNTIME_DIR/zanflash (only when that runtime
// folder is the user's own), else $TMPDIR/zanflash-<uid> ($TMPDIR defaults to /tmp). The folder
// is created with mode 0700 when missing. It is refused (FileError naming it) when it is a
// symbolic link, not a directory, not owned by the user, or writable by group or others, so that
// nobody else can read the firmware images put there or plant names in it; but a per-user folder
// of those defaults that another user made first gives way to a fresh folder beside it
// (zanflash-<uid>-XXXXXX, said on stderr), removed again when the process ends.
std::string DriveCRoot();

// This process's own folder inside DriveCRoot(): made on first use ("run-XXXXXX", mode 0700,
// with the marker file ".zanflash-run" that tells the sweep it is a run folder) and
// locked (flock) for as long as the process holds it, so that the clean-up of another run can
// tell it from the left-over of a run that has ended. A new root (the environment changed) gets
// a new folder. Throws FileError as DriveCRoot() does, or when the folder cannot be made.
std::string RunFolder();

// Removes this process's run folder with everything in it and drops its lock; the next
// RunFolder() makes a new one. A process that inherited the folder through fork() leaves it
// alone. Never throws. Called when the program ends, however it ends.
void EndRunFolder() noexcept;

// Removes the run folders in DriveCRoot() whose lock can be taken: the folders of runs that
// have ended without cleaning up. A run folder has a name from mkdtemp ("run-" and six letters
// or digits) and holds the marker file that only RunFolder() writes; it and all in it belong to
// the user. Folders of live runs, and anything else (a folder of the user's named "run-A"), are
// left alone. Never throws.
void SweepEndedRuns() noexcept;

// Maps one of the program's fixed temporary names onto this system: a name that begins with
// "c:\" (any letter case) and a name of the current directory alike lie in RunFolder(); the name
// part itself is kept as it is.
std::string MapProgramPath(const std::string& dos_name);

// The full path of the program's own file: /proc/self/exe resolved, else argv0 made absolute.
std::string OwnExecutablePath(const char* argv0);

}  // namespace zan::platform
