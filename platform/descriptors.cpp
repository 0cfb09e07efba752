/*
 * Adjusts and measures the process's file descriptors through the kernel's own records. The limit
 * comes from getrlimit, the count from listing /proc/self/fd, and a shortage is found by trying to
 * open one more descriptor. The three functions share no state and may be called in any order.
 */
#include "platform/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zan::platform {

DescriptorLimit RaiseDescriptorLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return {};
  }
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
      limit = raised;
    }
  }
  // Unlimited and very large limits are reported as 1000000000, so that a caller can calculate
  // with them as plain numbers.
  const auto count = [](rlim_t value) {
    return value == RLIM_INFINITY || value > 1000000000 ? 1000000000L : static_cast<long>(value);
  };
  return {count(limit.rlim_cur), count(limit.rlim_max)};
}

long OpenDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    return -1;
  }
  long count = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    // Skips "." and "..", which are not descriptors.
    if (entry->d_name[0] != '.') {
      ++count;
    }
  }
  ::closedir(dir);
  return count - 1;  // the folder's own descriptor
}

std::string DescriptorShortage() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  const int error = errno;
  // Other errors say nothing about descriptors running out, so they give "" as well.
  if (error == EMFILE || error == ENFILE) {
    return std::strerror(error);
  }
  return std::string();
}

}  // namespace zan::platform
