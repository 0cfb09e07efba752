// The end of the program on SIGINT, SIGTERM or SIGHUP. Outside a flash run it ends at once; in
// one, the transfer stops and the port closes first. Either way the run's files are removed, a
// word goes to stderr (whether the modem was left in its boot loader, and how to finish the
// job), and the status is 128 + the signal's number (130, 143, 129).
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "platform/signal_watcher.h"

namespace zan {

class Engine;

// The words for stderr once the engine has been interrupted (see Engine::Interrupt); program
// is the name they begin with. English, except the boot loader's scan line, which is quoted
// from the catalogue in the release's language.
std::string InterruptMessage(Engine& engine, const std::string& program);

// Flushes stdout and stderr, removes the run folder and ends the process at once with status.
[[noreturn]] void EndProcessNow(int status);

class InterruptHandling : public QObject {
  Q_OBJECT

 public:
  // Called with the exit status once the engine is stopped and the message written. The default
  // flushes stdout and stderr, removes the run folder and ends the process at once: a signal
  // may come inside any wait of a step, and nothing of that step may run on.
  using Ending = std::function<void(int status)>;

  InterruptHandling(Engine& engine, std::string program, Ending ending = Ending());

 private:
  void OnSignal(int signal_number);

  Engine& engine_;
  std::string program_;
  Ending ending_;
  platform::SignalWatcher watcher_;
};

}  // namespace zan
