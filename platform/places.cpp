#include "platform/places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/file.h"

namespace zan::platform {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

[[noreturn]] void Refuse(const std::string& path, const std::string& why, int error_number) {
  throw FileError("the folder for drive C: " + path + " " + why, path, error_number);
}

}  // namespace

namespace {

constexpr int kComPorts = 4;

struct ComMapping {
  std::array<std::optional<std::string>, kComPorts + 1> option;  // index 1 to 4
  std::function<std::vector<std::string>()> discover;
  std::optional<std::vector<std::string>> discovered;
};

ComMapping& Mapping() {
  static ComMapping mapping;
  return mapping;
}

// The assignment of row n by the command line, the environment or the legacy names alone.
std::optional<ComAssignment> FixedAssignment(int n) {
  const ComMapping& mapping = Mapping();
  if (mapping.option[static_cast<std::size_t>(n)]) {
    const std::string& device = *mapping.option[static_cast<std::size_t>(n)];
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

void SetComOption(int n, const std::string& device) {
  if (n >= 1 && n <= kComPorts) {
    Mapping().option[static_cast<std::size_t>(n)] = device;
  }
}

void ClearComOptions() {
  Mapping().option.fill(std::nullopt);
}

void SetComDiscovery(std::function<std::vector<std::string>()> discover) {
  Mapping().discover = std::move(discover);
  Mapping().discovered.reset();
}

void RefreshComMapping() {
  Mapping().discovered.reset();
}

ComAssignment ComAssignmentOf(int n) {
  if (n < 1 || n > kComPorts) {
    return {};
  }
  if (std::optional<ComAssignment> fixed = FixedAssignment(n)) {
    return *fixed;
  }
  ComMapping& mapping = Mapping();
  if (!mapping.discover) {
    return {};
  }
  if (!mapping.discovered) {
    mapping.discovered = mapping.discover();
  }
  // The devices that the fixed rows name are not offered again, so that one modem is not
  // probed as two.
  std::vector<std::string> taken;
  for (int row = 1; row <= kComPorts; ++row) {
    const std::optional<ComAssignment> fixed = FixedAssignment(row);
    if (fixed && !fixed->device.empty()) {
      taken.push_back(Canonical(fixed->device));
    }
  }
  int free_row = 0;
  for (int row = 1; row <= n; ++row) {
    free_row += FixedAssignment(row) ? 0 : 1;
  }
  for (const std::string& device : *mapping.discovered) {
    if (std::find(taken.begin(), taken.end(), Canonical(device)) != taken.end()) {
      continue;
    }
    if (--free_row == 0) {
      return ComAssignment{device, ComSource::kDiscovered};
    }
  }
  return {};
}

std::string ComDevicePath(int n) {
  return ComAssignmentOf(n).device;
}

std::string DriveCRoot() {
  std::string root = Environment("ZANFLASH_DRIVE_C");
  if (root.empty()) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    root = !runtime.empty() ? runtime + "/zanflash"
                            : "/tmp/zanflash-" + std::to_string(static_cast<long>(::getuid()));
  }
  while (root.size() > 1 && root.back() == '/') {
    root.pop_back();
  }
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
    Refuse(root, std::string("cannot be created: ") + std::strerror(errno), errno);
  }
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) {
    Refuse(root, std::string("cannot be examined: ") + std::strerror(errno), errno);
  }
  if (S_ISLNK(st.st_mode)) {
    Refuse(root, "is a symbolic link", ELOOP);
  }
  if (!S_ISDIR(st.st_mode)) {
    Refuse(root, "is not a folder", ENOTDIR);
  }
  if (st.st_uid != ::geteuid()) {
    Refuse(root, "belongs to another user", EPERM);
  }
  return root;
}

std::string MapProgramPath(const std::string& dos_name) {
  if (dos_name.size() >= 3 && (dos_name[0] == 'c' || dos_name[0] == 'C') && dos_name[1] == ':' &&
      dos_name[2] == '\\') {
    return DriveCRoot() + "/" + dos_name.substr(3);
  }
  return dos_name;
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
