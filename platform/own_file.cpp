#include "platform/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/file.h"

namespace zan::platform {

namespace {

// Why the name is no file of ours to replace; kNone when it may be.
FileReason Why(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    return FileReason::kItIsLink;
  }
  if (S_ISDIR(st.st_mode)) {
    return FileReason::kItIsFolder;
  }
  if (!S_ISREG(st.st_mode)) {
    return FileReason::kItIsNotRegular;
  }
  return FileReason::kNone;
}

[[noreturn]] void Fail(const std::string& path, FileReason why, int error_number) {
  throw FileError(FileAction::kWrite, path, error_number, why);
}

// The folder part of a path ("." for a bare name) and the name.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {".", path};
  }
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

FileReason WhyNotOwnFile(const std::string& path, const std::string& protect) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return FileReason::kNone;  // nothing there (or nothing we can see): the write says the rest
  }
  const FileReason why = Why(st);
  if (why != FileReason::kNone) {
    return why;
  }
  struct stat guarded {};
  if (!protect.empty() && ::stat(protect.c_str(), &guarded) == 0 && guarded.st_dev == st.st_dev &&
      guarded.st_ino == st.st_ino) {
    return FileReason::kItIsRelease;
  }
  return FileReason::kNone;
}

void ReplaceOwnFileAt(int dir_fd, const std::string& folder, const std::string& name,
                      const std::string& bytes, unsigned mode) {
  const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const FileReason why = Why(st);
    if (why != FileReason::kNone) {
      Fail(path, why, EEXIST);
    }
  }
  std::random_device seed;
  std::mt19937 random(seed());
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 32 && fd < 0; ++attempt) {
    temporary = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(random());
    fd = ::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    if (fd < 0 && errno != EEXIST && errno != EINTR) {
      Fail(path, FileReason::kSystem, errno);
    }
  }
  if (fd < 0) {
    Fail(path, FileReason::kNoTemporaryName, EEXIST);
  }
  int error = 0;
  std::size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error == 0 && ::renameat(dir_fd, temporary.c_str(), dir_fd, name.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    Fail(path, FileReason::kSystem, error);
  }
}

void ReplaceOwnFile(const std::string& path, const std::string& bytes, unsigned mode,
                    const std::string& protect) {
  const FileReason why = WhyNotOwnFile(path, protect);
  if (why != FileReason::kNone) {
    Fail(path, why, EEXIST);
  }
  const auto [folder, name] = Split(path);
  if (name.empty()) {
    Fail(path, FileReason::kItNamesFolder, EISDIR);
  }
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    Fail(path, FileReason::kSystem, errno);
  }
  try {
    ReplaceOwnFileAt(dir_fd, folder, name, bytes, mode);
  } catch (...) {
    ::close(dir_fd);
    throw;
  }
  ::close(dir_fd);
}

int OpenOwnFolder(const std::string& path, bool* created) {
  *created = false;
  // The parents as `mkdir -p` makes them; the last part is the folder itself.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
  if (::mkdir(path.c_str(), 0700) == 0) {
    *created = true;
  } else if (errno != EEXIST) {
    throw FileError(FileAction::kCreateFolder, path, errno);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      error = ELOOP;  // O_DIRECTORY may say ENOTDIR for a link
    }
    throw FileError(FileAction::kFolder, path, error,
                    error == ELOOP     ? FileReason::kIsLink
                    : error == ENOTDIR ? FileReason::kIsNotFolder
                                       : FileReason::kCannotBeOpened);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    throw FileError(FileAction::kFolder, path, EPERM, FileReason::kOtherUser);
  }
  if (*created) {
    ::fchmod(fd, 0700);
  }
  return fd;
}

}  // namespace zan::platform
