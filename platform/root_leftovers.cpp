#include "platform/root_leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/places.h"

namespace zan::platform {

namespace {

// The name part of a program name: without its "c:\", if it has one.
std::string NamePart(const std::string& dos_name) {
  const bool drive_c = dos_name.size() >= 3 && (dos_name[0] == 'c' || dos_name[0] == 'C') &&
                       dos_name[1] == ':' && dos_name[2] == '\\';
  return drive_c ? dos_name.substr(3) : dos_name;
}

}  // namespace

bool RemoveRootLeftover(const std::string& dos_name) noexcept {
  try {
    const std::string name = NamePart(dos_name);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      return false;
    }
    const std::string root = DriveCRoot();
    int dir;
    do {
      dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (dir < 0 && errno == EINTR);
    if (dir < 0) {
      return false;
    }
    // The folder is the user's own and nobody else may write it (DriveCRoot() refuses it
    // otherwise), so the file looked at is the file removed; unlinkat never follows a link.
    struct stat st {};
    const bool ours = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    const bool removed = ours && ::unlinkat(dir, name.c_str(), 0) == 0;
    ::close(dir);
    return removed;
  } catch (...) {
    return false;
  }
}

}  // namespace zan::platform
