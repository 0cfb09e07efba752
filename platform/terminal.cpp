/*
 * Asks the terminal behind a stdio stream about itself and writes to it past the stdio buffer. The
 * questions go to the stream's descriptor, so buffered text does not affect them.
 * WriteToTerminal() has two paths: a stream served by an output queue hands its bytes to that
 * queue, and another stream is written to directly.
 */
#include "platform/terminal.h"

#include "platform/output_queue.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zan::platform {

bool IsTerminal(std::FILE* stream) {
  return ::isatty(StreamDescriptor(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (::ioctl(StreamDescriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 0;
}

int TerminalRows(std::FILE* stream) {
  winsize size{};
  if (::ioctl(StreamDescriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_row > 0) {
    return size.ws_row;
  }
  return 0;
}

// Two streams redirected into one file compare as false, since both must be terminals first.
bool SameTerminal(std::FILE* a, std::FILE* b) {
  struct stat first {};
  struct stat second {};
  return IsTerminal(a) && IsTerminal(b) && ::fstat(StreamDescriptor(a), &first) == 0 &&
         ::fstat(StreamDescriptor(b), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool WriteToTerminal(std::FILE* stream, const std::string& bytes) {
  std::fflush(stream);
  // A queued standard stream: the bytes go to its writer as one piece, written at once.
  for (OutputQueue* queue : {QueuedStdout(), QueuedStderr()}) {
    if (queue != nullptr && queue->Stream() == stream) {
      queue->Put(bytes.data(), bytes.size());
      return !queue->Broken();
    }
  }
  const int fd = StreamDescriptor(stream);
  std::size_t done = 0;
  // write() may take only part of the bytes, so the loop goes on from `done`; an interrupted call
  // is repeated.
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace zan::platform
