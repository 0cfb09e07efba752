#include "platform/places.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace zan::platform {

namespace {

constexpr char kRunPrefix[] = "run-";
constexpr int kRunFolderAttempts = 16;
// Every run folder holds this file, written by the run that made the folder and by nothing else:
// the sweep takes no folder without it.
constexpr char kRunMarker[] = ".zanflash-run";
constexpr char kRunMarkerText[] = "zanflash run folder\n";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

[[noreturn]] void Refuse(const std::string& path, FileReason why, int error_number) {
  throw FileError(FileAction::kDriveCFolder, path, error_number, why);
}

// The run folder this process holds: its root, its path, the descriptor that carries the lock
// and the process that made it.
struct HeldRun {
  std::string root;
  std::string path;
  int lock_fd = -1;
  pid_t owner = 0;
};

HeldRun& Held() {
  static HeldRun held;
  return held;
}

// Ends the run folder when the program returns from main or calls exit().
struct RunFolderReaper {
  RunFolderReaper() = default;
  ~RunFolderReaper() { EndRunFolder(); }
  RunFolderReaper(const RunFolderReaper&) = delete;
  RunFolderReaper& operator=(const RunFolderReaper&) = delete;
};

// Removes the plain entries of a folder opened as dir_fd, then the folder itself by name. A run
// folder holds only files; a sub-folder someone put there makes the rmdir fail, and the folder
// stays.
void RemoveFolder(int dir_fd, const std::string& path) {
  const int listing_fd = ::dup(dir_fd);
  if (listing_fd < 0) {
    return;
  }
  DIR* dir = ::fdopendir(listing_fd);
  if (dir == nullptr) {
    ::close(listing_fd);
    return;
  }
  ::rewinddir(dir);  // the descriptor shares its position with dir_fd
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    ::unlinkat(dir_fd, name.c_str(), 0);
  }
  ::rmdir(path.c_str());
}

// Opens a folder without following a link, for its lock.
int OpenFolder(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes the marker into the run folder opened as dir_fd.
bool WriteMarker(int dir_fd) {
  const int fd =
      ::openat(dir_fd, kRunMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const std::size_t size = sizeof kRunMarkerText - 1;
  const bool written = ::write(fd, kRunMarkerText, size) == static_cast<ssize_t>(size);
  return ::close(fd) == 0 && written;
}

// Whether `name` is one mkdtemp gives a run folder: the prefix and six letters or digits.
bool IsRunFolderName(const std::string& name) {
  const std::size_t prefix = sizeof kRunPrefix - 1;
  return name.size() == prefix + 6 && name.compare(0, prefix, kRunPrefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// Whether the folder opened as dir_fd is a run folder of this user's that the sweep may take:
// it holds our marker, and it and everything in it belong to the user.
bool IsOwnRunFolder(int dir_fd) {
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  const int marker = ::openat(dir_fd, kRunMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (marker < 0) {
    return false;
  }
  char text[sizeof kRunMarkerText] = {};
  struct stat marker_st {};
  const bool regular = ::fstat(marker, &marker_st) == 0 && S_ISREG(marker_st.st_mode) &&
                       marker_st.st_uid == ::geteuid();
  const ssize_t n = regular ? ::read(marker, text, sizeof text) : -1;
  ::close(marker);
  if (n != static_cast<ssize_t>(sizeof kRunMarkerText - 1) ||
      std::memcmp(text, kRunMarkerText, sizeof kRunMarkerText - 1) != 0) {
    return false;
  }
  const int listing_fd = ::dup(dir_fd);
  DIR* dir = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (dir == nullptr) {
    if (listing_fd >= 0) {
      ::close(listing_fd);
    }
    return false;
  }
  ::rewinddir(dir);  // the descriptor shares its position with dir_fd
  bool own = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat inside {};
    if (name != "." && name != ".." &&
        (::fstatat(dir_fd, name.c_str(), &inside, AT_SYMLINK_NOFOLLOW) != 0 ||
         inside.st_uid != ::geteuid())) {
      own = false;
    }
  }
  ::closedir(dir);
  return own;
}

// Makes and locks a fresh run folder in root. Another run's sweep may take a folder between
// its making and its locking; the folder is then gone or not the one locked, and a new one is
// made.
HeldRun MakeRunFolder(const std::string& root) {
  for (int attempt = 0; attempt < kRunFolderAttempts; ++attempt) {
    std::string pattern = root + "/" + kRunPrefix + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      Refuse(root, FileReason::kNoRunFolder, errno);
    }
    const int fd = OpenFolder(pattern);
    if (fd < 0) {
      continue;
    }
    struct stat locked {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 &&
        ::lstat(pattern.c_str(), &named) == 0 && SameFile(locked, named) && locked.st_nlink > 0 &&
        WriteMarker(fd)) {
      return HeldRun{root, pattern, fd, ::getpid()};
    }
    ::close(fd);
  }
  Refuse(root, FileReason::kRunFoldersTaken, EBUSY);
}

}  // namespace

namespace {

// One name for a device however it is spelt (a by-id link, the node itself).
std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

const char* ComSourceName(ComSource source) {
  switch (source) {
    case ComSource::kOption:
      return "option";
    case ComSource::kEnvironment:
      return "environment";
    case ComSource::kDiscovered:
      return "discovered";
    case ComSource::kLegacy:
      return "legacy";
    case ComSource::kNone:
      break;
  }
  return "none";
}

void ComMap::SetOption(int n, const std::string& device) {
  if (n >= 1 && n <= kRows) {
    option_[static_cast<std::size_t>(n)] = device;
  }
}

void ComMap::SetDiscovery(Discovery discover) {
  discover_ = std::move(discover);
  discovered_.reset();
}

void ComMap::Refresh() {
  discovered_.reset();
}

std::optional<ComAssignment> ComMap::FixedAssignment(int n) const {
  if (option_[static_cast<std::size_t>(n)]) {
    const std::string& device = *option_[static_cast<std::size_t>(n)];
    return ComAssignment{device, device.empty() ? ComSource::kNone : ComSource::kOption};
  }
  std::string set = Environment(("ZANFLASH_COM" + std::to_string(n)).c_str());
  if (!set.empty()) {
    return ComAssignment{set, ComSource::kEnvironment};
  }
  if (Environment("ZANFLASH_PORTS") == "legacy") {
    return ComAssignment{"/dev/ttyS" + std::to_string(n - 1), ComSource::kLegacy};
  }
  return std::nullopt;
}

ComAssignment ComMap::AssignmentOf(int n) const {
  if (n < 1 || n > kRows) {
    return {};
  }
  if (std::optional<ComAssignment> fixed = FixedAssignment(n)) {
    return *fixed;
  }
  if (!discover_) {
    return {};
  }
  if (!discovered_) {
    discovered_ = discover_();
  }
  // The devices that the fixed rows name are not offered again, so that one modem is not
  // probed as two.
  std::vector<std::string> taken;
  for (int row = 1; row <= kRows; ++row) {
    const std::optional<ComAssignment> fixed = FixedAssignment(row);
    if (fixed && !fixed->device.empty()) {
      taken.push_back(Canonical(fixed->device));
    }
  }
  int free_row = 0;
  for (int row = 1; row <= n; ++row) {
    free_row += FixedAssignment(row) ? 0 : 1;
  }
  for (const std::string& device : *discovered_) {
    if (std::find(taken.begin(), taken.end(), Canonical(device)) != taken.end()) {
      continue;
    }
    if (--free_row == 0) {
      return ComAssignment{device, ComSource::kDiscovered};
    }
  }
  return {};
}

std::string ComMap::DevicePath(int n) const {
  return AssignmentOf(n).device;
}

namespace {

// Whether `path` is a folder (not a link) of the user's.
bool OwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The fresh folder that stands in for a per-user folder someone else made first: made once per
// process and base, removed when the process ends (EndRunFolder).
struct StandIn {
  std::string taken;  // the per-user folder it stands in for
  std::string path;
  pid_t owner = 0;
};

StandIn& Stand() {
  static StandIn stand;
  return stand;
}

std::string StandInFor(const std::string& taken) {
  StandIn& stand = Stand();
  if (stand.owner == ::getpid() && stand.taken == taken && OwnFolder(stand.path)) {
    return stand.path;
  }
  std::string pattern = taken + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    Refuse(taken, FileReason::kNoStandIn, errno);
  }
  stand = StandIn{taken, pattern, ::getpid()};
  std::fprintf(stderr, "%s: %s belongs to another user; this run uses %s instead\n",
               program_invocation_short_name, taken.c_str(), pattern.c_str());
  return pattern;
}

}  // namespace

std::string DriveCRoot() {
  std::string root = Environment("ZANFLASH_DRIVE_C");
  // The per-user folder of the default places: one that another user made first gives way to a
  // fresh folder of ours, so that nobody can stop a user from flashing.
  bool per_user = false;
  if (root.empty()) {
    per_user = true;
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    // A runtime folder that is not ours (a root run that inherited a user's environment) is
    // never written into.
    if (!runtime.empty() && runtime[0] == '/' && OwnFolder(runtime)) {
      root = runtime + "/zanflash";
    } else {
      std::string temp = Environment("TMPDIR");
      if (temp.empty() || temp[0] != '/') {
        temp = "/tmp";
      }
      while (temp.size() > 1 && temp.back() == '/') {
        temp.pop_back();
      }
      root = temp + "/zanflash-" + std::to_string(static_cast<long>(::geteuid()));
    }
  }
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(root, FileReason::kCannotBeCreated, errno);
  }
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) {
    Refuse(root, FileReason::kCannotBeExamined, errno);
  }
  if (per_user && st.st_uid != ::geteuid()) {
    return StandInFor(root);
  }
  if (S_ISLNK(st.st_mode)) {
    Refuse(root, FileReason::kIsLink, ELOOP);
  }
  if (!S_ISDIR(st.st_mode)) {
    Refuse(root, FileReason::kIsNotFolder, ENOTDIR);
  }
  if (st.st_uid != ::geteuid()) {
    Refuse(root, FileReason::kOtherUser, EPERM);
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    Refuse(root, FileReason::kOthersMayWrite, EPERM);
  }
  return root;
}

std::string RunFolder() {
  HeldRun& held = Held();
  static RunFolderReaper reaper;  // made after `held`, so it ends before it
  const std::string root = DriveCRoot();
  if (held.lock_fd >= 0 && held.owner == ::getpid() && held.root == root) {
    struct stat locked {};
    struct stat named {};
    if (::fstat(held.lock_fd, &locked) == 0 && ::lstat(held.path.c_str(), &named) == 0 &&
        SameFile(locked, named)) {
      return held.path;
    }
  }
  EndRunFolder();
  held = MakeRunFolder(root);
  return held.path;
}

void EndRunFolder() noexcept {
  HeldRun& held = Held();
  if (held.lock_fd < 0) {
    return;
  }
  if (held.owner == ::getpid()) {
    struct stat locked {};
    struct stat named {};
    if (::fstat(held.lock_fd, &locked) == 0 && ::lstat(held.path.c_str(), &named) == 0 &&
        SameFile(locked, named)) {
      RemoveFolder(held.lock_fd, held.path);
    }
  }
  ::close(held.lock_fd);
  held = HeldRun{};
  StandIn& stand = Stand();
  if (stand.owner == ::getpid() && !stand.path.empty()) {
    ::rmdir(stand.path.c_str());  // empty once the run folder is gone
    stand = StandIn{};
  }
}

void SweepEndedRuns() noexcept {
  std::string root;
  try {
    root = DriveCRoot();
  } catch (...) {
    return;  // a refused or missing root holds nothing of ours
  }
  const std::string own = Held().owner == ::getpid() ? Held().path : std::string();
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) {
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsRunFolderName(name)) {
      std::string path = root;
      path += '/';
      path += name;
      candidates.push_back(std::move(path));
    }
  }
  ::closedir(dir);
  for (const std::string& path : candidates) {
    if (path == own) {
      continue;
    }
    const int fd = OpenFolder(path);  // a link or a file under a run's name is no run folder
    if (fd < 0) {
      continue;
    }
    // The lock last: a folder that is not ours is never locked, not even for a moment.
    if (IsOwnRunFolder(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      RemoveFolder(fd, path);
    }
    ::close(fd);
  }
}

std::string MapProgramPath(const std::string& dos_name) {
  const bool drive_c = dos_name.size() >= 3 && (dos_name[0] == 'c' || dos_name[0] == 'C') &&
                       dos_name[1] == ':' && dos_name[2] == '\\';
  return RunFolder() + "/" + (drive_c ? dos_name.substr(3) : dos_name);
}

std::string OwnExecutablePath(const char* argv0) {
  char buffer[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n > 0) {
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  return AbsolutePath(argv0 != nullptr ? argv0 : "");
}

}  // namespace zan::platform
