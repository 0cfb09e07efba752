/*
 * Carries bytes from a child process to Qt signals. The constructor makes the pipe, the child is
 * started with the write end, and ChildStarted then closes this process's copy and begins watching
 * the read end. OnReadable passes on each piece as Data until the stream ends, then emits Closed.
 * Pieces follow the reads, not the lines written.
 */
#include "platform/event_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

#include "platform/file.h"

namespace zan::platform {

std::FILE* OpenDescriptorStream(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // A negative result means that fd is not open at all.
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    return nullptr;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return ::fdopen(fd, "w");
}

EventPipe::EventPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw FileError(FileAction::kMakeEventPipe, std::string(), errno, FileReason::kNone);
  }
  read_fd_ = ends[0];
  write_fd_ = ends[1];
  // The child writes blocking lines: only the reading end stays non-blocking.
  ::fcntl(write_fd_, F_SETFL, ::fcntl(write_fd_, F_GETFL) & ~O_NONBLOCK);
}

EventPipe::~EventPipe() {
  // The notifier goes first, so that it never watches a closed descriptor.
  notifier_.reset();
  CloseRead();
  if (write_fd_ >= 0) {
    ::close(write_fd_);
  }
}

void EventPipe::ChildStarted() {
  if (write_fd_ >= 0) {
    ::close(write_fd_);
    write_fd_ = -1;
  }
  // A second call finds the notifier in place and does nothing.
  if (read_fd_ >= 0 && notifier_ == nullptr) {
    notifier_ = std::make_unique<QSocketNotifier>(read_fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EventPipe::OnReadable);
  }
}

void EventPipe::CloseRead() {
  if (read_fd_ >= 0) {
    ::close(read_fd_);
    read_fd_ = -1;
  }
}

void EventPipe::OnReadable() {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
    if (got > 0) {
      emit Data(QByteArray(buffer, static_cast<qsizetype>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    // The end of the stream, or a read that fails for good.
    notifier_->setEnabled(false);
    // The notifier is only disabled, not destroyed, because this code runs inside its own signal.
    CloseRead();
    emit Closed();
    return;
  }
}

}  // namespace zan::platform
