// An output of zanpack: written under a temporary name in its destination's folder and put in
// place by a rename only when it is complete and on the disk. Until then the destination keeps
// what it held, and on any failure or interruption the temporary file is removed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "tools/zanpack/cleanup.h"

namespace zan::zanpack {

class OutputFile {
 public:
  // Refuses a destination that exists and is not a regular file (a device, a FIFO, a folder, a
  // symbolic link): FileError "<dest>: ... is not a regular file". Creates the temporary file
  // (mode 0600 while it is written) beside dest.
  explicit OutputFile(const std::string& dest);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& dest() const { return dest_; }
  // The name to write the output under.
  const std::string& temporary() const { return temporary_->path(); }
  // The mode an existing destination has, or 0644 less the umask for a new one.
  mode_t DefaultMode() const { return default_mode_; }

  // Flushes the temporary file to the disk, gives it mode, and renames it over dest (refused,
  // as above, if something other than a regular file has taken dest's place meanwhile).
  void Commit(mode_t mode);

 private:
  std::string dest_;
  std::optional<Temporary> temporary_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  mode_t default_mode_ = 0644;
};

// Refuses (FileError) a path that exists and is not a regular file; a missing one is fine.
void RefuseUnlessRegularOrMissing(const std::string& path);

}  // namespace zan::zanpack
