// SIGINT, SIGTERM and SIGHUP brought into the event loop: the handler only writes the signal's
// number into a pipe, and a socket notifier on the pipe's other end reports it on the thread
// that made the watcher, where anything may be done about it. SIGPIPE is ignored, so that a
// closed pipe on stdout or stderr makes a write fail instead of ending the program.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace zan::platform {

class SignalWatcher : public QObject {
  Q_OBJECT

 public:
  // Takes over the three signals until the watcher ends; one watcher at a time per process.
  explicit SignalWatcher(QObject* parent = nullptr);
  ~SignalWatcher() override;
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // The exit status of a program ended by the signal: 128 + its number (130 for SIGINT).
  static int ExitStatusFor(int signal_number) { return 128 + signal_number; }
  // "SIGINT", "SIGTERM", "SIGHUP", else "a signal".
  static const char* NameOf(int signal_number);
  // The system's description of the signal ("Interrupt", "Terminated").
  static const char* DescriptionOf(int signal_number);

 signals:
  void Caught(int signal_number);

 private:
  void Drain();

  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zan::platform
