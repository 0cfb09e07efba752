// The far end of a pseudo-terminal for tests of the serial layer: the port under test opens the
// terminal's device through a symbolic link in a private folder, the peer reads what the port
// sent and writes canned answers.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

namespace zan::test {

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class PtyPeer : public QObject {
  Q_OBJECT

 public:
  PtyPeer();
  ~PtyPeer() override;

  // A symbolic link to the terminal's device (inside the peer's own folder).
  const std::string& Link() const { return link_; }
  // The device itself, /dev/pts/N.
  const std::string& Device() const { return device_; }

  // Writes the bytes to the port at once.
  void Write(const std::string& bytes);
  // Everything the port has sent so far.
  std::string Received();
  // Each time the port sends exactly `command` (up to and including its "\r"), the peer writes
  // `reply` after `delay_ms`.
  void Answer(const std::string& command, const std::string& reply, int delay_ms = 0);
  // Commands received, in order (each up to its "\r").
  std::vector<std::string> Commands();

  // The device goes away: the far end is closed.
  void Hangup();

 private:
  struct Rule {
    std::string command;
    std::string reply;
    int delay_ms;
  };
  void Drain();
  void SendDueReplies();

  TempDir dir_;
  int master_ = -1;
  int slave_ = -1;  // held open, so that the far end never reads a hang-up between opens
  std::string device_;
  std::string link_;
  std::string received_;
  std::string partial_;
  std::vector<std::string> commands_;
  std::vector<Rule> rules_;
  std::unique_ptr<QSocketNotifier> notifier_;
  // Replies written later: when (steady clock, ms) and what.
  std::vector<std::pair<long long, std::string>> later_;
  QTimer later_timer_;
};

}  // namespace zan::test
