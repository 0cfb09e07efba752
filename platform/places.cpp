#include "platform/places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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

std::string ComDevicePath(int n) {
  std::string set = Environment(("ZANFLASH_COM" + std::to_string(n)).c_str());
  if (!set.empty()) {
    return set;
  }
  return "/dev/ttyS" + std::to_string(n - 1);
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
