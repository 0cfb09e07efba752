// Plain POSIX file access for the engine: no Qt, so that the LZ library and the pure parts of
// the payload code can use it. Every failure of the operating system is a FileError carrying
// errno and the path; nothing here prints or logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace zan::platform {

// What was tried on a file, and why it failed: the parts of a FileError's sentence, so that a
// front end can say it in the user's language. what() is the English sentence made of them.
enum class FileAction : int {
  kOther,                 // only what() says it
  kOpen,                  // cannot open PATH: WHY
  kCreate,                // cannot create PATH: WHY
  kRead,                  // cannot read PATH: WHY
  kWrite,                 // cannot write PATH: WHY
  kSeekIn,                // cannot seek in PATH: WHY
  kQuery,                 // cannot query PATH: WHY
  kSetAttributes,         // cannot set the attributes of PATH: WHY
  kSetTime,               // cannot set the time of PATH: WHY
  kClose,                 // cannot close PATH: WHY
  kCopy,                  // cannot copy PATH: WHY
  kSealCopy,              // cannot seal the copy of PATH: WHY
  kReopen,                // cannot reopen PATH: WHY
  kCreateFolder,          // cannot create the folder PATH: WHY
  kReadCurrentDirectory,  // cannot read the current directory: WHY
  kFolder,                // the folder PATH WHY
  kDriveCFolder,          // the folder for drive C: PATH WHY
  kMakeEventPipe,         // cannot make a pipe for a run's events
  kRunLogFolder,          // no folder of this user for run logs (HOME is another user's)
  kExamine,               // cannot examine PATH: WHY
  kCreateFolderIn,        // cannot create a folder in PATH: WHY
  kCreateBeside,          // cannot create a file beside PATH: WHY
  kSetPermissions,        // cannot set the permissions of PATH: WHY
  kReplace,               // cannot replace PATH: WHY
  kExistsLeftAlone,       // PATH exists and is WHY, not a regular file: it is left alone
  kCount                  // not an action
};

// Why. The system's reason is errno's text; some reasons carry values of their own.
enum class FileReason : int {
  kSystem,             // errno's text
  kNotRegular,         // not a regular file
  kItIsLink,           // it is a symbolic link
  kItIsFolder,         // it is a folder
  kItIsNotRegular,     // it is not a regular file
  kItIsRelease,        // it is the release
  kNoTemporaryName,    // no temporary name is free beside it
  kItNamesFolder,      // it names a folder
  kReplaced,           // the file was replaced
  kShortCopy,          // only VALUE1 of VALUE2 bytes
  kTemporaryReplaced,  // its temporary file VALUE1 was replaced
  kIsLink,             // (a folder) is a symbolic link
  kIsNotFolder,        // is not a folder
  kCannotBeOpened,     // cannot be opened: errno's text
  kOtherUser,          // belongs to another user
  kCannotBeCreated,    // cannot be created: errno's text
  kCannotBeExamined,   // cannot be examined: errno's text
  kOthersMayWrite,     // may be written by other users (chmod go-w it, or choose another)
  kNoRunFolder,        // cannot take a folder for this run: errno's text
  kRunFoldersTaken,    // cannot take a folder for this run: other runs keep taking it
  kNoStandIn,          // belongs to another user, and no folder can be made beside it: ...
  kALink,              // (what exists) a symbolic link
  kAFolder,            // a folder
  kAFifo,              // a FIFO
  kADevice,            // a device
  kASocket,            // a socket
  kNotARegularFile,    // not a regular file (what exists is none of those)
  kNone,               // the action's sentence is whole without a reason
  kCount               // not a reason
};

// The English patterns of the parts. An action's has %1 for the path and %2 for the reason, or
// %1 for the reason where it names no path; a reason's has %1 for errno's text, or %1 and %2 for
// its values where it carries them.
const char* FileActionEnglish(FileAction action);
const char* FileReasonEnglish(FileReason reason);
bool FileActionNamesPath(FileAction action);
bool FileReasonHasValues(FileReason reason);

class FileError : public std::runtime_error {
 public:
  // A sentence that has no parts: it is said as it is.
  FileError(const std::string& what, std::string path, int error_number);
  FileError(FileAction action, std::string path, int error_number,
            FileReason reason = FileReason::kSystem, std::string value1 = std::string(),
            std::string value2 = std::string());
  const std::string& path() const { return path_; }
  int error_number() const { return errno_; }
  FileAction action() const { return action_; }
  FileReason reason() const { return reason_; }
  const std::string& value1() const { return value1_; }
  const std::string& value2() const { return value2_; }

 private:
  std::string path_;
  int errno_;
  FileAction action_ = FileAction::kOther;
  FileReason reason_ = FileReason::kSystem;
  std::string value1_;
  std::string value2_;
};

enum class Whence { kBegin, kCurrent, kEnd };

// An open file descriptor that closes itself. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing regular file for reading. Others may go on reading and writing it. A
  // folder, a device or a FIFO is refused without waiting and without reading from it.
  static File OpenRead(const std::string& path);
  // Creates a file for writing, or empties an existing one. The last path component is never
  // followed if it is a symbolic link (the call fails instead), so a planted link cannot
  // redirect the write; a FIFO or device under the name is refused without waiting for it. New
  // files get mode 0644 (less the umask).
  static File Create(const std::string& path);
  // Creates a new file for writing, failing when anything at all is at the name (a left-over, a
  // link, a FIFO): the file is this call's own. Mode 0644 (less the umask).
  static File CreateNew(const std::string& path);
  // Opens for reading a file that may not be regular (a name others could have planted
  // something under): a symbolic link is not followed, and anything but a regular file is
  // refused without waiting for it.
  static File OpenExisting(const std::string& path);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads up to n bytes; returns the count, 0 at the end of the file. Retries on EINTR.
  std::size_t Read(void* buffer, std::size_t n);
  // Writes all n bytes, or raises FileError naming the file and the reason (ENOSPC for a full
  // disk, EFBIG past the file-size limit, ...): a short write is never reported as done. Bytes
  // written before the failure stay in the file. Returns n.
  std::size_t Write(const void* buffer, std::size_t n);
  // Moves the position; returns the new position from the start. A position before the start
  // of the file is an error.
  std::int64_t Seek(std::int64_t offset, Whence whence);
  std::int64_t Position();
  std::int64_t Size();
  // Reads up to n bytes at offset without moving the position; returns the count, 0 at the end
  // of the file. Retries on EINTR.
  std::size_t ReadAt(void* buffer, std::size_t n, std::int64_t offset);
  // Up to n bytes at offset, fewer only at the end of the file; the position does not move.
  std::string ReadBytesAt(std::int64_t offset, std::size_t n);
  // Sets the modification (and access) time, seconds since the epoch.
  void SetModificationTime(std::time_t when);
  // Sets the permission bits through the descriptor.
  void SetMode(unsigned mode);
  // The device and inode of the open file: two names are the same file when these agree.
  struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool operator==(const Identity& other) const {
      return device == other.device && inode == other.inode;
    }
    bool operator!=(const Identity& other) const { return !(*this == other); }
  };
  Identity FileIdentity();
  // A private copy of this file's bytes from `from` to its end, in an anonymous memory file
  // sealed against writing, shrinking and growing: whatever happens to this file afterwards
  // (written over in place, truncated, renamed over) never reaches the copy, and nobody can
  // change the copy either. It is open for reading, not inherited by programs this process
  // starts, and carries this file's path for messages. Throws FileError.
  File SealedCopy(std::int64_t from = 0);
  // True when nobody can change the open file's bytes any more: a sealed copy, or that copy
  // opened anew under another name (/proc/self/fd/N of an inherited one).
  bool IsSealed() const;
  void Close();

 private:
  File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

bool FileExists(const std::string& path);        // true for anything at that name, links included
std::int64_t FileSize(const std::string& path);  // throws FileError
// What is at the name, symbolic links followed. Throws FileError when nothing can be examined
// there (its errno says why: ENOENT, EACCES, ...).
enum class FileType { kRegular, kFolder, kOther };
FileType TypeOf(const std::string& path);
std::time_t FileModificationTime(const std::string& path);  // throws FileError

// The attributes of the temporary files. On POSIX "read-only" is mode 0444 and clearing the
// attributes gives 0644; "hidden" has no counterpart and changes nothing. Links are never
// followed: a symbolic link under the name is left alone (and reported as failure), and so is a
// file with more than one name (a planted hard link) or someone else's.
void SetReadOnlyHidden(const std::string& path);  // throws FileError
bool ClearAttributes(const std::string& path) noexcept;
// Removes the name (a symbolic link itself, never its target). False when it did not exist or
// could not be removed.
bool DeleteFile(const std::string& path) noexcept;

// A relative path taken against the current directory, with "." and ".." parts folded; symbolic
// links are not resolved.
std::string AbsolutePath(const std::string& path);
std::string CurrentDirectory();
// The part after the last '/', and the part up to and including it.
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);

}  // namespace zan::platform
