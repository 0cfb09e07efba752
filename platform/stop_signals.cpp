/*
 * Hands stop signals from OnStopSignal to OnReadable through a non-blocking pipe, one byte per
 * signal, and emits Received() for each byte read. The constructor opens the pipe before it
 * installs the handlers, so that a signal finds somewhere to go. The destructor restores the
 * default actions first and closes the pipe last.
 */
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zan::platform {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end, for the handler. -1 while no instance lives.
volatile std::sig_atomic_t g_write_end = -1;

extern "C" void OnStopSignal(int signal_number) {
  const int saved = errno;
  const int fd = g_write_end;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe drops the byte: a stop is already waiting to be read.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  // Without a pipe the object stays inert: read_end_ keeps -1, Active() gives false and the
  // destructor returns at once.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return;
  }
  read_end_ = fds[0];
  g_write_end = fds[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kStopSignals) {
    ::sigaction(signal_number, &action, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &StopSignals::OnReadable);
}

StopSignals::~StopSignals() {
  if (read_end_ < 0) {
    return;
  }
  for (const int signal_number : kStopSignals) {
    ::signal(signal_number, SIG_DFL);
  }
  ::signal(SIGPIPE, SIG_DFL);
  notifier_.reset();
  const int write_end = g_write_end;
  g_write_end = -1;
  ::close(write_end);
  ::close(read_end_);
}

void StopSignals::OnReadable() {
  unsigned char bytes[16];
  ssize_t got;
  // Reads until the empty pipe gives -1, so 20 waiting bytes take two reads, of 16 and 4, in one
  // call.
  while ((got = ::read(read_end_, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      emit Received(bytes[i]);
    }
  }
}

}  // namespace zan::platform
