/*
 * Keeps a timestamped text log in a stdio stream that the object owns: Line writes nothing until
 * Open has succeeded, and the destructor closes the stream.
 */
#include "tools/zanmodem-sim/transcript.h"

#include <fcntl.h>
#include <unistd.h>

namespace zan::sim {

Transcript::~Transcript() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool Transcript::Open(const std::string& path) {
  // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link, so a link's
  // target is not emptied.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    ::close(fd);
    return false;
  }
  return true;
}

void Transcript::Line(Clock::time_point when, const std::string& text) {
  if (file_ == nullptr) {
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - start_).count();
  std::fprintf(file_, "%lld %s\n", static_cast<long long>(ms), text.c_str());
  std::fflush(file_);
}

std::string Transcript::Printable(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped as well, which keeps the output unambiguous: a tab becomes \x09, a
    // backslash \x5C.
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0x0F]);
    }
  }
  return out;
}

}  // namespace zan::sim
