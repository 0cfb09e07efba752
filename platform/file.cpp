#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zan::platform {

namespace {

[[noreturn]] void Fail(const std::string& action, const std::string& path, int error_number) {
  throw FileError(action + " " + path + ": " + std::strerror(error_number), path, error_number);
}

}  // namespace

FileError::FileError(const std::string& what, std::string path, int error_number)
    : std::runtime_error(what), path_(std::move(path)), errno_(error_number) {}

File::~File() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// Opens with O_NONBLOCK, so that a FIFO under the name cannot make the open wait, and refuses
// anything but a regular file before a byte is read or written; the flag is taken off again.
int OpenRegular(const std::string& path, int flags, const char* action, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO) {
      // A FIFO without a reader, opened for writing.
      throw FileError(std::string(action) + " " + path + ": not a regular file", path, EINVAL);
    }
    Fail(action, path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error_number = errno;
    ::close(fd);
    Fail(action, path, error_number);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) {
      Fail(action, path, EISDIR);
    }
    throw FileError(std::string(action) + " " + path + ": not a regular file", path, EINVAL);
  }
  // Reads and writes of a regular file never block; the flag is put back all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

File File::OpenRead(const std::string& path) {
  return File(OpenRegular(path, O_RDONLY, "cannot open"), path);
}

File File::OpenExisting(const std::string& path) {
  return File(OpenRegular(path, O_RDONLY | O_NOFOLLOW, "cannot open"), path);
}

File File::Create(const std::string& path) {
  return File(OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, "cannot create", 0644),
              path);
}

File File::CreateNew(const std::string& path) {
  return File(OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "cannot create", 0644),
              path);
}

std::size_t File::Read(void* buffer, std::size_t n) {
  if (fd_ < 0) {
    Fail("cannot read", path_, EBADF);
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      Fail("cannot read", path_, errno);
    }
  }
}

std::size_t File::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) {
    Fail("cannot write", path_, EBADF);
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(fd_, bytes + done, n - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // A write that takes nothing without an error leaves no room either.
    Fail("cannot write", path_, put < 0 ? errno : ENOSPC);
  }
  return done;
}

std::int64_t File::Seek(std::int64_t offset, Whence whence) {
  const int how = whence == Whence::kBegin     ? SEEK_SET
                  : whence == Whence::kCurrent ? SEEK_CUR
                                               : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (at < 0) {
    Fail("cannot seek in", path_, errno);
  }
  return at;
}

std::int64_t File::Position() {
  return Seek(0, Whence::kCurrent);
}

std::int64_t File::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail("cannot query", path_, errno);
  }
  return st.st_size;
}

std::size_t File::ReadAt(void* buffer, std::size_t n, std::int64_t offset) {
  if (fd_ < 0) {
    Fail("cannot read", path_, EBADF);
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      Fail("cannot read", path_, errno);
    }
  }
}

std::string File::ReadBytesAt(std::int64_t offset, std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    const std::size_t got =
        ReadAt(bytes.data() + done, n - done, offset + static_cast<std::int64_t>(done));
    if (got == 0) {
      break;
    }
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

void File::SetMode(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    Fail("cannot set the attributes of", path_, errno);
  }
}

File::Identity File::FileIdentity() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail("cannot query", path_, errno);
  }
  return Identity{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
}

void File::SetModificationTime(std::time_t when) {
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::futimens(fd_, times) != 0) {
    Fail("cannot set the time of", path_, errno);
  }
}

void File::Close() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      Fail("cannot close", path_, errno);
    }
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail("cannot query", path, errno);
  }
  return st.st_size;
}

FileType TypeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail("cannot query", path, errno);
  }
  return S_ISREG(st.st_mode)   ? FileType::kRegular
         : S_ISDIR(st.st_mode) ? FileType::kFolder
                               : FileType::kOther;
}

std::time_t FileModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail("cannot query", path, errno);
  }
  return st.st_mtime;
}

namespace {

// Changes the mode of a regular file without following a link under its name.
int ChangeModeNoFollow(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return errno;
  }
  struct stat st {};
  const bool examined = ::fstat(fd, &st) == 0;
  int result = examined ? 0 : errno;
  if (examined && !S_ISREG(st.st_mode)) {
    result = EINVAL;
  } else if (examined && (st.st_nlink != 1 || st.st_uid != ::geteuid())) {
    // Another name for the file, or someone else's file: its mode is not ours to change.
    result = EPERM;
  }
  if (result == 0 && ::fchmod(fd, mode) != 0) {
    result = errno;
  }
  ::close(fd);
  return result;
}

}  // namespace

void SetReadOnlyHidden(const std::string& path) {
  const int error_number = ChangeModeNoFollow(path, 0444);
  if (error_number != 0) {
    Fail("cannot set the attributes of", path, error_number);
  }
}

bool ClearAttributes(const std::string& path) noexcept {
  return ChangeModeNoFollow(path, 0644) == 0;
}

bool DeleteFile(const std::string& path) noexcept {
  return ::unlink(path.c_str()) == 0;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE) {
      Fail("cannot read", "the current directory", errno);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string AbsolutePath(const std::string& path) {
  std::string full = !path.empty() && path[0] == '/' ? path : CurrentDirectory() + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find('/', start);
    if (end == std::string::npos) {
      end = full.size();
    }
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) {
    result += "/" + part;
  }
  return result.empty() ? "/" : result;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace zan::platform
