#include "tools/zanmodem-sim/sim_loop.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/zanmodem-sim/image_store.h"
#include "tools/zanmodem-sim/line_pacer.h"
#include "tools/zanmodem-sim/modem_device.h"
#include "tools/zanmodem-sim/pty_line.h"
#include "tools/zanmodem-sim/sim_log.h"
#include "tools/zanmodem-sim/transcript.h"

namespace zan::sim {
namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) {
  g_stop = 1;
}

// Blocks the stop signals except while the loop sleeps in ppoll, so none is missed.
bool InstallSignals(sigset_t* sleep_mask) {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (::sigaction(signal, &action, nullptr) != 0) {
      return false;
    }
    sigaddset(&blocked, signal);
  }
  ::signal(SIGPIPE, SIG_IGN);
  return ::sigprocmask(SIG_BLOCK, &blocked, sleep_mask) == 0;
}

timespec Until(Clock::time_point now, Clock::time_point deadline) {
  const auto left = deadline > now ? deadline - now : Clock::duration::zero();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

int RunModem(const SimOptions& options) {
  const Clock::time_point start = Clock::now();
  SetLog(options.verbose, options.link);

  sigset_t sleep_mask;
  if (!InstallSignals(&sleep_mask)) {
    std::fprintf(stderr, "zanmodem-sim: cannot set up signals: %s\n", std::strerror(errno));
    return 1;
  }

  Transcript transcript(start);
  if (!options.transcript.empty() && !transcript.Open(options.transcript)) {
    std::fprintf(stderr, "zanmodem-sim: %s: %s\n", options.transcript.c_str(),
                 std::strerror(errno));
    return 1;
  }
  ImageStore images(options.image_dir);
  ModemDevice modem(options, &transcript, &images);

  PtyLine line;
  std::string error;
  // The link comes last: once it is there, the device is ready for a client.
  if (!line.Open(&error) || !line.Link(options.link, &error)) {
    std::fprintf(stderr, "zanmodem-sim: %s\n", error.c_str());
    return 1;
  }
  Log("serving %s", line.device().c_str());

  LinePacer pacer(options.baud, Clock::now());
  std::int64_t received = 0;
  // Bytes read off the line but not yet taken by the modem, which holds the line while it
  // writes a record to its flash.
  std::string held;
  std::size_t held_at = 0;
  char buffer[4096];

  const auto feed_held = [&](Clock::time_point now, bool ignore_hold) {
    while (held_at < held.size() && (ignore_hold || modem.HoldUntil() <= now)) {
      modem.Receive(held[held_at++], now);
    }
    if (held_at == held.size()) {
      held.clear();
      held_at = 0;
    }
  };
  const auto input_waiting = [&]() { return !held.empty() || line.InputWaiting() > 0; };

  while (g_stop == 0) {
    Clock::time_point now = Clock::now();
    feed_held(now, false);
    modem.Advance(now, input_waiting);
    line.Send(modem.TakeOutput());

    if (options.unplug && received >= options.unplug_after) {
      feed_held(now, true);
      modem.Stop(now, "unplugged");
      // What the sender had handed to the line and this end never read: the kernel's buffer
      // hides it from the sender, which counts it as sent.
      const std::size_t unread = line.InputWaiting();
      line.Close();
      transcript.Line(
          now, "unplugged bytes=" + std::to_string(received) + " unread=" + std::to_string(unread));
      Log("unplugged after %lld bytes", static_cast<long long>(received));
      return 0;
    }

    const bool holding = modem.HoldUntil() > now;
    std::size_t allowance = 0;
    std::size_t limit = sizeof buffer;
    if (!holding && held.empty()) {
      if (options.unplug) {
        limit =
            std::min<std::size_t>(limit, static_cast<std::size_t>(options.unplug_after - received));
      }
      allowance = pacer.Allowance(now, limit);
    }

    Clock::time_point wake = modem.NextDeadline();
    if (holding) {
      wake = std::min(wake, modem.HoldUntil());
    } else if (allowance == 0 && held.empty()) {
      wake = std::min(wake, pacer.NextChunkAt());
    }

    pollfd fds[2] = {};
    fds[0].fd = line.master_fd();
    fds[0].events =
        static_cast<short>((allowance > 0 ? POLLIN : 0) | (line.HasOutput() ? POLLOUT : 0));
    fds[1].fd = line.watch_fd();  // negative when not watching: poll skips it
    fds[1].events = POLLIN;
    timespec timeout{};
    const bool forever = wake == Clock::time_point::max();
    if (!forever) {
      timeout = Until(now, wake);
    }
    const int ready = ::ppoll(fds, 2, forever ? nullptr : &timeout, &sleep_mask);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::fprintf(stderr, "zanmodem-sim: poll: %s\n", std::strerror(errno));
      break;
    }
    // Opens and closes first: a client's bytes come after its open.
    if ((fds[1].revents & POLLIN) != 0) {
      line.HandleWatchEvents();
    }
    if ((fds[0].revents & POLLOUT) != 0) {
      line.FlushOutput();
    }
    if ((fds[0].revents & POLLIN) != 0 && allowance > 0) {
      // Counted again at the moment of reading: a sleep with the allowance already full must not
      // be credited a second time, or a quiet line lets a double burst through.
      allowance = std::max<std::size_t>(1, pacer.Allowance(Clock::now(), limit));
      const std::size_t n = line.Read(buffer, allowance);
      pacer.Consume(n);
      received += static_cast<std::int64_t>(n);
      held.append(buffer, n);
      feed_held(Clock::now(), false);
    } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
      // Not expected while the device is held open here; do not spin on it.
      ::usleep(10000);
    }
  }

  const Clock::time_point now = Clock::now();
  feed_held(now, true);
  modem.Stop(now, "stopped");
  Log("stopped");
  line.Close();
  return 0;
}

}  // namespace zan::sim
