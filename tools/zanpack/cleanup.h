// The temporary files and folders zanpack has made and not yet put in place or removed. When
// SIGINT or SIGTERM ends the program they are removed first, so that an interrupted command
// leaves nothing behind; the signal then ends the program as it would have.
#pragma once

#include <csignal>
#include <string>

namespace zan::zanpack {

// Installs the handlers for SIGINT and SIGTERM, and ignores SIGXFSZ: a file that reaches the
// size limit then fails to grow (EFBIG) like a full disk, and is cleaned up like one.
void InstallCleanupOnSignals();

// SIGINT and SIGTERM wait while it lives: a file made in its scope is registered before a
// handler can run.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

// A name that the handlers remove (a folder with rmdir, so its files must be registered after it:
// names are removed newest first). Removed when it goes out of scope, unless forgotten.
class Temporary {
 public:
  Temporary(const std::string& path, bool folder);
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  const std::string& path() const { return path_; }
  // Removes the name and forgets it. Never throws.
  void Remove() noexcept;
  // Forgets the name without removing it: it has been renamed into place.
  void Forget() noexcept;

 private:
  std::string path_;
  bool folder_;
  int slot_;
};

}  // namespace zan::zanpack
