#include "platform/port_claim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zan::platform {

namespace {

// The PID a lock file names: ASCII digits (the HDB form, often padded with blanks) or, in the
// old binary form, a 4-byte integer. 0 when it names none.
pid_t LockOwner(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return 0;
  }
  struct stat st {};
  char text[64] = {};
  ssize_t n = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    n = ::read(fd, text, sizeof text - 1);
  }
  ::close(fd);
  if (n <= 0) {
    return 0;
  }
  std::size_t i = 0;
  while (i < static_cast<std::size_t>(n) && (text[i] == ' ' || text[i] == '\t')) {
    ++i;
  }
  if (i < static_cast<std::size_t>(n) && text[i] >= '0' && text[i] <= '9') {
    const long pid = std::strtol(text + i, nullptr, 10);
    return pid > 0 && pid < 0x7fffffffL ? static_cast<pid_t>(pid) : 0;
  }
  if (n == 4) {
    std::int32_t pid = 0;
    std::memcpy(&pid, text, sizeof pid);
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
  }
  return 0;
}

bool Alive(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool Writable(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

bool PortClaim::Lock(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::string PortClaim::LockFileName(const std::string& device) {
  std::string name = device.compare(0, 5, "/dev/") == 0 ? device.substr(5) : device;
  for (char& c : name) {
    if (c == '/') {
      c = '_';
    }
  }
  return "LCK.." + name;
}

std::vector<std::string> PortClaim::LockFolders() {
  const char* test = std::getenv("ZANFLASH_TEST_LOCK_DIR");
  if (test != nullptr && *test != '\0') {
    return {test};
  }
  return {"/var/lock", "/run/lock"};
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

}  // namespace

PortClaim::Refusal PortClaim::Check(const std::string& device, std::string* why) {
  auto refuse = [why](Refusal kind, const std::string& text) {
    *why = text;
    return kind;
  };
  why->clear();
  struct stat st {};
  if (::stat(device.c_str(), &st) != 0) {
    const int error = errno;
    return refuse(error == EACCES ? Refusal::kPermission : Refusal::kMissing, std::strerror(error));
  }
  if (!S_ISCHR(st.st_mode)) {
    return refuse(Refusal::kNotSerial, S_ISDIR(st.st_mode)    ? "it is a folder"
                                       : S_ISFIFO(st.st_mode) ? "it is a FIFO"
                                                              : "it is not a character device");
  }
  // Read-only: its close is told apart from that of the port's own descriptor by those who
  // watch the device.
  Descriptor look{-1};
  do {
    look.fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (look.fd < 0 && errno == EINTR);
  if (look.fd < 0) {
    const int error = errno;
    switch (error) {
      case EBUSY:
        return refuse(Refusal::kBusy, "another program holds it exclusively");
      case EACCES:
      case EPERM:
      case EROFS:
        return refuse(Refusal::kPermission, std::strerror(error));
      case ENOENT:
      case ENXIO:
      case ENODEV:
        return refuse(Refusal::kMissing, std::strerror(error));
      default:
        return refuse(Refusal::kNotSerial, std::strerror(error));
    }
  }
  termios settings{};
  if (::tcgetattr(look.fd, &settings) != 0) {
    return refuse(Refusal::kNotSerial, "it is not a terminal");
  }
  // Root opens a terminal in exclusive mode all the same: ask whether someone set it.
  int exclusive = 0;
  if (::ioctl(look.fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    return refuse(Refusal::kBusy, "another program holds it exclusively");
  }
  if (::flock(look.fd, LOCK_EX | LOCK_NB) != 0) {
    return refuse(Refusal::kBusy, "another program has locked it");
  }
  ::flock(look.fd, LOCK_UN);
  const std::string name = LockFileName(device);
  for (const std::string& folder : LockFolders()) {
    std::string path = folder;
    path += '/';
    path += name;
    const pid_t owner = LockOwner(path);
    if (owner == 0 || owner == ::getpid()) {
      continue;
    }
    if (Alive(owner)) {
      return refuse(Refusal::kBusy,
                    "process " + std::to_string(owner) + " holds its lock file " + path);
    }
    if (Writable(folder)) {
      ::unlink(path.c_str());  // stale: its process is gone
    }
  }
  return Refusal::kNone;
}

}  // namespace zan::platform
