/*
 * Wraps POSIX file calls so that most failures become a FileError naming the action, the path and
 * the reason. The open functions share OpenRegular, which lets only regular files through, and a
 * File then owns the descriptor until it is closed, moved from or destroyed. Functions taking a
 * path work without a File and look the name up anew at each call. The message text comes from two
 * pattern tables, one for actions and one for reasons.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fill_in.h"

namespace zan::platform {

namespace {

[[noreturn]] void Fail(FileAction action, const std::string& path, int error_number) {
  throw FileError(action, path, error_number);
}

// Builds the message from the inside out: the reason's pattern is filled first, and the result
// goes into the action's pattern. A reason with values takes value1 and value2; another takes the
// system's text for error_number, or an empty text when that is 0.
std::string Sentence(FileAction action, const std::string& path, int error_number,
                     FileReason reason, const std::string& value1, const std::string& value2) {
  const std::string why =
      FileReasonHasValues(reason)
          ? FillIn(FileReasonEnglish(reason), {value1, value2})
          : FillIn(FileReasonEnglish(reason),
                   {error_number != 0 ? std::strerror(error_number) : std::string()});
  return FileActionNamesPath(action) ? FillIn(FileActionEnglish(action), {path, why})
                                     : FillIn(FileActionEnglish(action), {why});
}

}  // namespace

// The pattern of an action listed here has no place for a path: its %1, if it has one, stands for
// the reason. Sentence relies on this to pass the right arguments, so a new pattern without a path
// must be added here.
bool FileActionNamesPath(FileAction action) {
  return action != FileAction::kReadCurrentDirectory && action != FileAction::kMakeEventPipe &&
         action != FileAction::kRunLogFolder;
}

// These reasons fill their pattern from value1 and value2, such as "only 512 of 1024 bytes", and
// not from the system's error text.
bool FileReasonHasValues(FileReason reason) {
  return reason == FileReason::kShortCopy || reason == FileReason::kTemporaryReplaced;
}

const char* FileActionEnglish(FileAction action) {
  // Indexed by the value of FileAction, so the order must follow the enumerators. The assertion
  // below checks only the number of entries: two swapped lines would compile and give wrong
  // messages.
  static const char* const kPatterns[] = {
      "%1",
      "cannot open %1: %2",
      "cannot create %1: %2",
      "cannot read %1: %2",
      "cannot write %1: %2",
      "cannot seek in %1: %2",
      "cannot query %1: %2",
      "cannot set the attributes of %1: %2",
      "cannot set the time of %1: %2",
      "cannot close %1: %2",
      "cannot copy %1: %2",
      "cannot seal the copy of %1: %2",
      "cannot reopen %1: %2",
      "cannot create the folder %1: %2",
      "cannot read the current directory: %1",
      "the folder %1 %2",
      "the folder for drive C: %1 %2",
      "cannot make a pipe for a run's events",
      "no folder of this user for run logs (HOME is another user's)",
      "cannot examine %1: %2",
      "cannot create a folder in %1: %2",
      "cannot create a file beside %1: %2",
      "cannot set the permissions of %1: %2",
      "cannot replace %1: %2",
      "%1 exists and is %2, not a regular file: it is left alone",
  };
  static_assert(
      sizeof kPatterns / sizeof kPatterns[0] == static_cast<std::size_t>(FileAction::kCount),
      "every action has its pattern");
  const auto index = static_cast<std::size_t>(action);
  // A value outside the enumeration falls back to "%1", which Sentence fills with the path alone.
  return index < static_cast<std::size_t>(FileAction::kCount) ? kPatterns[index] : kPatterns[0];
}

const char* FileReasonEnglish(FileReason reason) {
  // Indexed by the value of FileReason under the same rule of order. A %1 here is the system's
  // error text unless FileReasonHasValues names the reason.
  static const char* const kPatterns[] = {
      "%1",
      "not a regular file",
      "it is a symbolic link",
      "it is a folder",
      "it is not a regular file",
      "it is the release",
      "no temporary name is free beside it",
      "it names a folder",
      "the file was replaced",
      "only %1 of %2 bytes",
      "its temporary file %1 was replaced",
      "is a symbolic link",
      "is not a folder",
      "cannot be opened: %1",
      "belongs to another user",
      "cannot be created: %1",
      "cannot be examined: %1",
      "may be written by other users (chmod go-w it, or choose another)",
      "cannot take a folder for this run: %1",
      "cannot take a folder for this run: other runs keep taking it",
      "belongs to another user, and no folder can be made beside it: %1",
      "a symbolic link",
      "a folder",
      "a FIFO",
      "a device",
      "a socket",
      "not a regular file",
      "",
  };
  static_assert(
      sizeof kPatterns / sizeof kPatterns[0] == static_cast<std::size_t>(FileReason::kCount),
      "every reason has its pattern");
  const auto index = static_cast<std::size_t>(reason);
  return index < static_cast<std::size_t>(FileReason::kCount) ? kPatterns[index] : kPatterns[0];
}

FileError::FileError(const std::string& what, std::string path, int error_number)
    : std::runtime_error(what), path_(std::move(path)), errno_(error_number) {}

// The base class is initialised before the members, so Sentence reads path, value1 and value2
// before they are moved from.
FileError::FileError(FileAction action, std::string path, int error_number, FileReason reason,
                     std::string value1, std::string value2)
    : std::runtime_error(Sentence(action, path, error_number, reason, value1, value2)),
      path_(std::move(path)),
      errno_(error_number),
      action_(action),
      reason_(reason),
      value1_(std::move(value1)),
      value2_(std::move(value2)) {}

// A failure to close goes unreported here, since a destructor must not throw; a caller that needs
// to know calls Close first.
File::~File() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  // The source gives up the descriptor, so that only one of the two objects closes it.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a file to itself would close the descriptor it is about to keep.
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
int OpenRegular(const std::string& path, int flags, FileAction action, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENXIO) {
      // A FIFO without a reader, opened for writing.
      throw FileError(action, path, EINVAL, FileReason::kNotRegular);
    }
    Fail(action, path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int error_number = errno;
    ::close(fd);
    Fail(action, path, error_number);
  }
  // The type is read from the open descriptor, not from the path, so the file examined is the one
  // opened even if the name is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) {
      Fail(action, path, EISDIR);
    }
    throw FileError(action, path, EINVAL, FileReason::kNotRegular);
  }
  // Reads and writes of a regular file never block; the flag is put back all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

File File::OpenRead(const std::string& path) {
  // Follows a symbolic link to its target, unlike the other three open functions.
  return File(OpenRegular(path, O_RDONLY, FileAction::kOpen), path);
}

File File::OpenExisting(const std::string& path) {
  // With O_NOFOLLOW a symbolic link as the last part of the path fails with ELOOP; links in the
  // folders before it are still followed.
  return File(OpenRegular(path, O_RDONLY | O_NOFOLLOW, FileAction::kOpen), path);
}

File File::Create(const std::string& path) {
  // An existing file is emptied and keeps its mode; 0644, less the umask, applies only to a file
  // made here.
  return File(
      OpenRegular(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, FileAction::kCreate, 0644),
      path);
}

File File::CreateNew(const std::string& path) {
  // O_EXCL makes the check and the creation one step: any existing name, even a dangling link,
  // fails with EEXIST.
  return File(
      OpenRegular(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, FileAction::kCreate, 0644), path);
}

// One read, repeated only when a signal interrupts it. It may return fewer than n bytes before the
// end of the file; 0 for a nonzero n means the end.
std::size_t File::Read(void* buffer, std::size_t n) {
  if (fd_ < 0) {
    Fail(FileAction::kRead, path_, EBADF);
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, n);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      Fail(FileAction::kRead, path_, errno);
    }
  }
}

// Returns only once all n bytes are taken, and throws otherwise, in which case some of them may
// already be in the file. If the first write takes 4096 of 10000 bytes, the next starts at bytes +
// 4096 and asks for 5904.
std::size_t File::Write(const void* buffer, std::size_t n) {
  if (fd_ < 0) {
    Fail(FileAction::kWrite, path_, EBADF);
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
    Fail(FileAction::kWrite, path_, put < 0 ? errno : ENOSPC);
  }
  return done;
}

// Returns the new position counted from the start of the file, whatever whence was. Going beyond
// the end is allowed and does not change the size.
std::int64_t File::Seek(std::int64_t offset, Whence whence) {
  const int how = whence == Whence::kBegin     ? SEEK_SET
                  : whence == Whence::kCurrent ? SEEK_CUR
                                               : SEEK_END;
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), how);
  if (at < 0) {
    Fail(FileAction::kSeekIn, path_, errno);
  }
  return at;
}

std::int64_t File::Position() {
  // Moving by 0 from the current place only reports it.
  return Seek(0, Whence::kCurrent);
}

std::int64_t File::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail(FileAction::kQuery, path_, errno);
  }
  return st.st_size;
}

// Reads at an offset without using or moving the position that Read, Write and Seek share. Like
// Read, it may return fewer bytes than asked for.
std::size_t File::ReadAt(void* buffer, std::size_t n, std::int64_t offset) {
  if (fd_ < 0) {
    Fail(FileAction::kRead, path_, EBADF);
  }
  for (;;) {
    const ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(offset));
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      Fail(FileAction::kRead, path_, errno);
    }
  }
}

// Repeats ReadAt until n bytes are there or the file ends, so a short result means the end was
// reached. With a 100-byte file, offset 90 and n 20, the first call gives 10 bytes, the next reads
// at 100 and gives 0, and the string is cut to 10. The full n bytes are allocated beforehand,
// whatever the file's size.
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
  // Works on the open file, whatever its name now refers to; the umask does not apply.
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    Fail(FileAction::kSetAttributes, path_, errno);
  }
}

File::Identity File::FileIdentity() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail(FileAction::kQuery, path_, errno);
  }
  // Device and inode together identify a file: two names with the same pair are links to one file,
  // while an inode number alone may recur on another file system.
  return Identity{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
}

void File::SetModificationTime(std::time_t when) {
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  // The first entry is the access time and the second the modification time: both are set to the
  // same whole second.
  times[1] = times[0];
  if (::futimens(fd_, times) != 0) {
    Fail(FileAction::kSetTime, path_, errno);
  }
}

void File::Close() {
  if (fd_ >= 0) {
    const int fd = fd_;
    // Forgotten before the close, so that the destructor does not close the number again if this
    // throws. An interrupted close is not repeated: Linux has already released the descriptor, and
    // the number may belong to another file by then.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      Fail(FileAction::kClose, path_, errno);
    }
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // Does not follow links, so a dangling link counts as existing. Every failure gives false,
  // including a folder that may not be searched.
  return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail(FileAction::kQuery, path, errno);
  }
  return st.st_size;
}

FileType TypeOf(const std::string& path) {
  struct stat st {};
  // Follows links: a link to a folder is a folder here, and a dangling link throws.
  if (::stat(path.c_str(), &st) != 0) {
    Fail(FileAction::kQuery, path, errno);
  }
  return S_ISREG(st.st_mode)   ? FileType::kRegular
         : S_ISDIR(st.st_mode) ? FileType::kFolder
                               : FileType::kOther;
}

std::time_t FileModificationTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    Fail(FileAction::kQuery, path, errno);
  }
  return st.st_mtime;
}

namespace {

// Changes the mode of a regular file without following a link under its name.
int ChangeModeNoFollow(const std::string& path, mode_t mode) {
  // Returns 0 or an error number instead of throwing, so that each caller can choose how to report
  // it. The file must be readable to be opened, and O_NONBLOCK keeps a FIFO from making the open
  // wait.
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
  // Mode 0444 takes away write permission for everyone; the name stays as it is.
  const int error_number = ChangeModeNoFollow(path, 0444);
  if (error_number != 0) {
    Fail(FileAction::kSetAttributes, path, error_number);
  }
}

bool ClearAttributes(const std::string& path) noexcept {
  // Makes the file writable by its owner again. The reason for a failure is dropped, so this suits
  // cleaning up where nothing may be thrown.
  return ChangeModeNoFollow(path, 0644) == 0;
}

bool DeleteFile(const std::string& path) noexcept {
  // Removes the name, and a link rather than its target. A folder is refused, and a missing file
  // gives false too.
  return ::unlink(path.c_str()) == 0;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      return std::string(buffer.data());
    }
    if (errno != ERANGE) {
      Fail(FileAction::kReadCurrentDirectory, std::string(), errno);
    }
    // ERANGE means the path did not fit: the size doubles from 4096 to 8192 and so on until it
    // does.
    buffer.resize(buffer.size() * 2);
  }
}

// Works on the text alone: the path need not exist and links are not resolved, so ".." drops the
// part written before it even where that is a link. From "/home/u", the path "../x//./y" becomes
// "/home/u/../x//./y"; ".." removes "u", the empty part and "." are skipped, and "/home/x/y"
// remains.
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
      // A ".." at the root has nothing to remove and stays there.
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // After the last part, start becomes full.size() + 1, which ends the loop.
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) {
    result += "/" + part;
  }
  // No parts left means the root itself.
  return result.empty() ? "/" : result;
}

// "/a/b.txt" gives "b.txt"; a path that ends in a slash gives an empty name.
std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Keeps the slash, so that this part followed by FileNamePart gives the path again: "/a/" and
  // "b.txt". Without a slash it is empty, not ".".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace zan::platform
