#include "tools/zanpack/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/file.h"

namespace zan::zanpack {

namespace {

[[noreturn]] void Fail(platform::FileAction action, const std::string& path, int error_number) {
  throw platform::FileError(action, path, error_number);
}

platform::FileReason Kind(mode_t mode) {
  if (S_ISLNK(mode)) {
    return platform::FileReason::kALink;
  }
  if (S_ISDIR(mode)) {
    return platform::FileReason::kAFolder;
  }
  if (S_ISFIFO(mode)) {
    return platform::FileReason::kAFifo;
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return platform::FileReason::kADevice;
  }
  if (S_ISSOCK(mode)) {
    return platform::FileReason::kASocket;
  }
  return platform::FileReason::kNotARegularFile;
}

std::string RandomSuffix() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += kLetters[device() % (sizeof kLetters - 1)];
  }
  return suffix;
}

}  // namespace

void RefuseUnlessRegularOrMissing(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      return;
    }
    Fail(platform::FileAction::kExamine, path, errno);
  }
  if (!S_ISREG(st.st_mode)) {
    throw platform::FileError(platform::FileAction::kExistsLeftAlone, path, EEXIST,
                              Kind(st.st_mode));
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

OutputFile::OutputFile(const std::string& dest) : dest_(dest) {
  RefuseUnlessRegularOrMissing(dest);
  struct stat existing {};
  if (::stat(dest.c_str(), &existing) == 0) {
    default_mode_ = existing.st_mode & 0777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    default_mode_ = 0644 & ~mask;
  }
  const std::string folder = platform::DirectoryPart(dest);
  // Within the 255 bytes a file name may have, however long dest's own is.
  const std::string prefix =
      folder + "." + platform::FileNamePart(dest).substr(0, 200) + ".zanpack-";
  for (int attempt = 0; fd_ < 0; ++attempt) {
    const std::string name = prefix + RandomSuffix();
    const SignalsBlocked blocked;  // the file is registered before a handler could miss it
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_ = fd;
      try {
        temporary_.emplace(name, false);
      } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
      }
    } else if (errno != EEXIST || attempt >= 100) {
      Fail(platform::FileAction::kCreateBeside, dest, errno);
    }
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error_number = errno;
    ::close(fd_);
    Fail(platform::FileAction::kExamine, temporary(),
         error_number);  // the temporary file goes with it
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
}

void OutputFile::Commit(mode_t mode) {
  struct stat st {};
  if (::lstat(temporary().c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
    throw platform::FileError(platform::FileAction::kWrite, dest_, EEXIST,
                              platform::FileReason::kTemporaryReplaced, temporary());
  }
  if (::fchmod(fd_, mode) != 0) {
    Fail(platform::FileAction::kSetPermissions, dest_, errno);
  }
  if (::fsync(fd_) != 0) {
    Fail(platform::FileAction::kWrite, dest_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    Fail(platform::FileAction::kWrite, dest_, errno);
  }
  RefuseUnlessRegularOrMissing(dest_);
  if (::rename(temporary().c_str(), dest_.c_str()) != 0) {
    Fail(platform::FileAction::kReplace, dest_, errno);
  }
  temporary_->Forget();
  // The rename itself reaches the disk with the folder.
  const std::string folder = platform::DirectoryPart(dest_);
  const int folder_fd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
}

}  // namespace zan::zanpack
