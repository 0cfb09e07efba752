/*
 * Plays the modem at the far end of a pseudo-terminal: it collects what the port sends, cuts it
 * into commands at each "\r" and answers those that have a rule, at once or after a delay. The
 * event loop drives it, with a socket notifier calling Drain and a single-shot timer calling
 * SendDueReplies. Received and Commands drain first as well, so they include bytes the notifier
 * has not handled yet.
 */
#include "tests/platform/support/pty_peer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zan::test {

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string and
  // holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "zan-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal instead of throwing, which a destructor
  // must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

PtyPeer::PtyPeer() {
  char name[PATH_MAX] = {};
  termios raw{};
  // Raw mode turns off echo and the translation of line ends. Otherwise replies would come back to
  // the peer as input, and "\r" could arrive changed.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Drain reads until read has nothing more to give; on a blocking descriptor that last read would
  // hang the test.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Programs started by a test must not inherit either end, or the terminal would stay alive in
  // them after Hangup.
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  device_ = name;
  link_ = dir_.Path() + "/modem";
  if (symlink(device_.c_str(), link_.c_str()) != 0) {
    throw std::runtime_error("symlink failed");
  }
  notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyPeer::Drain);
  later_timer_.setSingleShot(true);
  later_timer_.setTimerType(Qt::PreciseTimer);
  connect(&later_timer_, &QTimer::timeout, this, &PtyPeer::SendDueReplies);
}

// Sends each reply that is due and arms the timer for the earliest one left. With replies due at
// 100 and 150 and the time at 120, the first goes out and the timer gets 30 ms.
void PtyPeer::SendDueReplies() {
  const long long now = NowMs();
  long long next = -1;
  for (auto it = later_.begin(); it != later_.end();) {
    if (it->first <= now) {
      // Copied because the erase below destroys the list entry.
      const std::string reply = it->second;
      it = later_.erase(it);
      Write(reply);
    } else {
      next = next < 0 ? it->first : std::min(next, it->first);
      ++it;
    }
  }
  if (next >= 0) {
    later_timer_.start(static_cast<int>(next - now));
  }
}

PtyPeer::~PtyPeer() {
  Hangup();
}

// The notifier goes first, since it must not watch a closed descriptor. Setting both descriptors
// to -1 turns later calls of Write, Drain and Hangup into no-ops.
void PtyPeer::Hangup() {
  notifier_.reset();
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
  if (slave_ >= 0) {
    ::close(slave_);
    slave_ = -1;
  }
}

void PtyPeer::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A full terminal is tried again at once, so the call returns only when all bytes are
      // written or the line is hung up.
      if (errno == EAGAIN || errno == EINTR) {
        continue;
      }
      throw std::runtime_error("write to the pseudo-terminal failed");
    }
    done += static_cast<std::size_t>(n);
  }
}

void PtyPeer::Drain() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = master_ >= 0 ? ::read(master_, buffer, sizeof buffer) : -1;
    if (n <= 0) {
      break;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    for (ssize_t i = 0; i < n; ++i) {
      // partial_ outlives the call, so "AT" in one read and "\r" in the next still make the single
      // command "AT\r".
      partial_.push_back(buffer[i]);
      if (buffer[i] != '\r') {
        continue;
      }
      commands_.push_back(partial_);
      // The text compared includes the final "\r", so a rule has to contain it too. Several rules
      // for one command all answer, in the order they were added.
      for (const Rule& rule : rules_) {
        if (rule.command != partial_) {
          continue;
        }
        if (rule.delay_ms <= 0) {
          Write(rule.reply);
        } else {
          later_.emplace_back(NowMs() + rule.delay_ms, rule.reply);
          SendDueReplies();  // arms the timer for the earliest reply
        }
      }
      partial_.clear();
    }
  }
}

std::string PtyPeer::Received() {
  Drain();
  return received_;
}

std::vector<std::string> PtyPeer::Commands() {
  Drain();
  return commands_;
}

// The rule applies to commands completed after this call; a delay of 0 or less makes Drain write
// the reply immediately.
void PtyPeer::Answer(const std::string& command, const std::string& reply, int delay_ms) {
  rules_.push_back({command, reply, delay_ms});
}

}  // namespace zan::test
