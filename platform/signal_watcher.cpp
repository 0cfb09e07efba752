/*
 * Carries SIGINT, SIGTERM and SIGHUP out of handler context into ordinary Qt code through a pipe.
 * The two file-wide descriptors are the shared state: the constructor fills them before it
 * installs the handlers, and the destructor puts the handlers back before it closes them. In
 * between, OnSignal() writes a byte for a signal, and Drain() reads the waiting bytes and emits
 * Caught() for each.
 */
#include "platform/signal_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace zan::platform {

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's two ends; the write end is all the handler touches.
int g_read_end = -1;
std::atomic<int> g_write_end{-1};

extern "C" void OnSignal(int signal_number) {
  // write() may change errno, and the interrupted code may be just about to read its own.
  const int saved = errno;
  const int fd = g_write_end.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a signal to act on; losing this one changes nothing.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {
  if (g_read_end >= 0) {
    throw std::logic_error("a second SignalWatcher");
  }
  int ends[2];
  // Non-blocking, so that a full pipe cannot hang the handler, nor an empty one Drain().
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("cannot make the pipe for signals");
  }
  g_read_end = ends[0];
  g_write_end.store(ends[1]);
  notifier_ = std::make_unique<QSocketNotifier>(g_read_end, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalWatcher::Drain);
  SetHandler(SIGPIPE, SIG_IGN);
  for (const int signal_number : kWatched) {
    SetHandler(signal_number, OnSignal);
  }
}

SignalWatcher::~SignalWatcher() {
  for (const int signal_number : kWatched) {
    SetHandler(signal_number, SIG_DFL);
  }
  // The notifier goes while the descriptor it watches is still open.
  notifier_.reset();
  const int write_end = g_write_end.exchange(-1);
  ::close(write_end);
  ::close(g_read_end);
  g_read_end = -1;
}

const char* SignalWatcher::NameOf(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGKILL:
      return "SIGKILL";
    default:
      return "a signal";
  }
}

const char* SignalWatcher::DescriptionOf(int signal_number) {
  return ::strsignal(signal_number);
}

void SignalWatcher::Drain() {
  // Bytes beyond these 16 keep the pipe readable, so the notifier fires again; a failed read gives
  // -1 and emits nothing.
  unsigned char bytes[16];
  const ssize_t got = ::read(g_read_end, bytes, sizeof bytes);
  for (ssize_t i = 0; i < got; ++i) {
    emit Caught(bytes[i]);
  }
}

}  // namespace zan::platform
