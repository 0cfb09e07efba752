#include "tools/zanmodem-sim/pty_line.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/zanmodem-sim/sim_log.h"

namespace zan::sim {
namespace {

// More than a client could reasonably leave unread; beyond it the modem's output is lost.
constexpr std::size_t kMaxQueuedOutput = 1 << 20;

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    return false;
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

PtyLine::~PtyLine() {
  Close();
}

bool PtyLine::Open(std::string* error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    *error = Reason("posix_openpt");
    return false;
  }
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    *error = Reason("grantpt/unlockpt");
    return false;
  }
  char name[PATH_MAX];
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    *error = Reason("ptsname");
    return false;
  }
  device_ = name;
  const int flags = ::fcntl(master_, F_GETFL);
  if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    *error = Reason("fcntl");
    return false;
  }
  // Held open for the life of the modem; never read from, so every byte goes to the client.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    *error = Reason(device_);
    return false;
  }
  // No echo, no line editing, no translation by the tty: the modem does its own echo.
  if (!MakeRaw(slave_) || !MakeRaw(master_)) {
    *error = Reason("tcsetattr");
    return false;
  }
  watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ >= 0 &&
      ::inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
    ::close(watch_);
    watch_ = -1;
  }
  if (watch_ < 0) {
    Log("cannot watch %s (%s): every client is taken to be present", name, std::strerror(errno));
  }
  return true;
}

bool PtyLine::Link(const std::string& link, std::string* error) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = link + ": exists and is not a symlink";
    return false;
  }
  // Made under a temporary name and renamed, so the link is never half there.
  const std::string temporary = link + ".new-" + std::to_string(::getpid());
  ::unlink(temporary.c_str());
  if (::symlink(device_.c_str(), temporary.c_str()) != 0) {
    *error = Reason(temporary);
    return false;
  }
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    *error = Reason(link);
    ::unlink(temporary.c_str());
    return false;
  }
  link_ = link;
  return true;
}

void PtyLine::Unlink() {
  if (link_.empty()) {
    return;
  }
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
  if (n >= 0 && device_ == std::string(target, static_cast<std::size_t>(n))) {
    ::unlink(link_.c_str());
  }
  link_.clear();
}

void PtyLine::Close() {
  Unlink();
  for (int* fd : {&watch_, &slave_, &master_}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
  out_.clear();
}

void PtyLine::HandleWatchEvents() {
  if (watch_ < 0) {
    return;
  }
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(watch_, buffer, sizeof buffer);
    if (n <= 0) {
      return;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0 || (event.mask & IN_IGNORED) != 0) {
        // The count can no longer be trusted: from now on every client is present.
        Log("lost track of the device's clients");
        ::close(watch_);
        watch_ = -1;
        return;
      }
      if ((event.mask & IN_OPEN) != 0) {
        ++clients_;
        Log("port opened (%d open)", clients_);
      }
      if ((event.mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0 && clients_ > 0) {
        --clients_;
        Log("port closed (%d open)", clients_);
        if (clients_ == 0) {
          ClientGone();
        }
      }
    }
  }
}

void PtyLine::ClientGone() {
  // What the modem said and nobody read is lost with the closed port; a port left
  // exclusive by a client that could not clear it is free again after its last close.
  out_.clear();
  ::tcflush(slave_, TCIFLUSH);
  ::ioctl(slave_, TIOCNXCL);
}

void PtyLine::Send(const std::string& bytes) {
  if (bytes.empty() || master_ < 0 || !client_present()) {
    return;
  }
  if (out_.size() + bytes.size() > kMaxQueuedOutput) {
    Log("client does not read: %zu bytes lost", bytes.size());
    return;
  }
  out_ += bytes;
  FlushOutput();
}

void PtyLine::FlushOutput() {
  while (!out_.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, out_.data(), out_.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        Log("write: %s", std::strerror(errno));
        out_.clear();
      }
      return;
    }
    out_.erase(0, static_cast<std::size_t>(n));
  }
}

std::size_t PtyLine::Read(char* buffer, std::size_t size) {
  if (master_ < 0 || size == 0) {
    return 0;
  }
  for (;;) {
    const ssize_t n = ::read(master_, buffer, size);
    if (n > 0) {
      return static_cast<std::size_t>(n);
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    return 0;
  }
}

std::size_t PtyLine::InputWaiting() const {
  int waiting = 0;
  if (master_ < 0 || ::ioctl(master_, FIONREAD, &waiting) != 0 || waiting < 0) {
    return 0;
  }
  return static_cast<std::size_t>(waiting);
}

}  // namespace zan::sim
