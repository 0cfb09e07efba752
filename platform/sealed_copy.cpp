// The sealed copy of a file: a memfd filled from the file, then sealed so that its size and
// bytes are fixed for as long as any descriptor of it lives.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file.h"

namespace zan::platform {

namespace {

constexpr unsigned kFixedSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW;
constexpr std::size_t kCopyBlock = 1 << 16;

[[noreturn]] void Fail(FileAction action, const std::string& path, int error_number) {
  throw FileError(action, path, error_number);
}

}  // namespace

File File::SealedCopy(std::int64_t from) {
  if (fd_ < 0) {
    Fail(FileAction::kRead, path_, EBADF);
  }
  if (from < 0) {
    Fail(FileAction::kRead, path_, EINVAL);
  }
  File copy(::memfd_create("zanflash-release", MFD_CLOEXEC | MFD_ALLOW_SEALING), path_);
  if (copy.fd_ < 0) {
    Fail(FileAction::kCopy, path_, errno);
  }
  std::vector<char> block(kCopyBlock);
  for (std::int64_t at = from;;) {
    const std::size_t got = ReadAt(block.data(), block.size(), at);
    if (got == 0) {
      break;
    }
    try {
      copy.Write(block.data(), got);
    } catch (const FileError& error) {
      Fail(FileAction::kCopy, path_, error.error_number());  // no memory left for the copy
    }
    at += static_cast<std::int64_t>(got);
  }
  if (::fcntl(copy.fd_, F_ADD_SEALS, kFixedSeals | F_SEAL_SEAL) != 0) {
    Fail(FileAction::kSealCopy, path_, errno);
  }
  copy.Seek(0, Whence::kBegin);
  return copy;
}

bool File::IsSealed() const {
  if (fd_ < 0) {
    return false;
  }
  const int seals = ::fcntl(fd_, F_GET_SEALS);
  return seals >= 0 && (static_cast<unsigned>(seals) & kFixedSeals) == kFixedSeals;
}

}  // namespace zan::platform
