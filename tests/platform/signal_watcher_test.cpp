#include "platform/signal_watcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <vector>

namespace zan::platform {
namespace {

// The three signals arrive as events on the watcher's thread, in order, and none ends the
// process; SIGPIPE is ignored while the watcher lives.
TEST(SignalWatcherTest, SignalsArriveAsEventsAndSigpipeIsIgnored) {
  std::vector<int> caught;
  {
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::Caught,
                     [&caught](int signal_number) { caught.push_back(signal_number); });
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      ASSERT_EQ(std::raise(signal_number), 0);
    }
    QElapsedTimer clock;
    clock.start();
    while (caught.size() < 3 && clock.elapsed() < 5000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_THROW(SignalWatcher second, std::logic_error);
  }
  EXPECT_EQ(caught, (std::vector<int>{SIGINT, SIGTERM, SIGHUP}));
  EXPECT_EQ(SignalWatcher::ExitStatusFor(SIGINT), 130);
  EXPECT_EQ(SignalWatcher::ExitStatusFor(SIGTERM), 143);
  EXPECT_EQ(SignalWatcher::ExitStatusFor(SIGHUP), 129);
  // Once it has ended, another watcher may take over.
  EXPECT_NO_THROW(SignalWatcher again);
}

}  // namespace
}  // namespace zan::platform
