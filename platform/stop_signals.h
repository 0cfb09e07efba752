// SIGINT, SIGTERM and SIGHUP turned into a Qt signal on the event loop: the handler only writes
// the signal's number into a pipe (a self-pipe), and a socket notifier on the other end emits
// Received() from the event loop, where anything may be done. SIGPIPE is ignored while an
// instance lives, so that a closed reader shows as a failed write. One instance per process.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace zan::platform {

class StopSignals : public QObject {
  Q_OBJECT

 public:
  StopSignals();
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // False when the pipe or the handlers could not be set up (the signals then act as before).
  bool Active() const { return notifier_ != nullptr; }

 signals:
  void Received(int signal_number);

 private:
  void OnReadable();

  int read_end_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zan::platform
