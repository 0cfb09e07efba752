/*
 * Saves an image under the first number from next_ on whose file can be newly created. next_
 * outlives the call, so names already passed are not tried again.
 */
#include "tools/zanmodem-sim/image_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zan::sim {

std::string ImageStore::Save(const std::string& bytes, std::string* error) {
  if (dir_.empty()) {
    return "";
  }
  for (int attempts = 0; attempts < 10000; ++attempts, ++next_) {
    char name[32];
    std::snprintf(name, sizeof name, "image-%03d.hex", next_);
    std::string path = dir_ + "/" + name;
    // O_EXCL makes checking and creating one step, so two instances cannot both take a name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      *error = path + ": " + std::strerror(errno);
      return "";
    }
    std::size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from done.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        *error = path + ": " + std::strerror(errno);
        ::close(fd);
        return "";
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
      *error = path + ": " + std::strerror(errno);
      return "";
    }
    ++next_;
    return path;
  }
  *error = dir_ + ": no free image name";
  return "";
}

}  // namespace zan::sim
