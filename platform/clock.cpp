#include "platform/clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <ctime>

namespace zan::platform {

namespace {

std::atomic<std::uint32_t> g_offset{0};
bool g_shutting_down = false;

// Notices the application's aboutToQuit once per application object, so that a quit that
// happens outside any of our waits also counts.
void WatchForQuit() {
  // The QPointer turns null when its application object is destroyed, so the next application
  // object gets a connection of its own.
  static QPointer<QCoreApplication> watched;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || watched == app) {
    return;
  }
  watched = app;
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_shutting_down = true; });
}

}  // namespace

std::uint32_t MillisecondTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // The sum is cut to 31 bits: 0x7FFFFFFF is followed by 0, and TicksBetween still gives 1 for
  // that step.
  return static_cast<std::uint32_t>(ms + g_offset.load(std::memory_order_relaxed)) & 0x7FFFFFFFu;
}

MonotonicTime MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return {static_cast<long long>(now.tv_sec), now.tv_nsec};
}

void SetMillisecondTicksOffset(std::uint32_t offset) {
  g_offset.store(offset, std::memory_order_relaxed);
}

bool ShuttingDown() {
  WatchForQuit();
  return g_shutting_down;
}

void ClearShuttingDownForTesting() {
  g_shutting_down = false;
}

void ProcessPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool EventSleep::Sleep(std::uint32_t milliseconds) {
  if (ShuttingDown()) {
    return false;
  }
  if (woken_ || milliseconds == 0) {
    woken_ = false;
    ProcessPendingEvents();
    return !ShuttingDown();
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  bool timed_out = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    loop.exit(0);
  });
  timer.start(static_cast<int>(milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFFu : milliseconds));
  loop_ = &loop;
  // exec() returns at once, without our timer or a wake, once the application quits.
  loop.exec();
  loop_ = nullptr;
  const bool woken = woken_;
  woken_ = false;
  // Neither the timer nor Wake() ended the loop, which leaves the quit as the cause.
  if (!timed_out && !woken) {
    g_shutting_down = true;
  }
  return !g_shutting_down;
}

void EventSleep::Wake() {
  woken_ = true;
  if (loop_ != nullptr) {
    loop_->exit(0);
  }
}

void Delay(std::uint16_t milliseconds) {
  if (milliseconds == 0 || ShuttingDown()) {
    return;
  }
  std::uint32_t start = MillisecondTicks();
  std::uint32_t elapsed = 0;
  EventSleep sleep;
  while (elapsed < milliseconds) {
    const std::uint32_t now = MillisecondTicks();
    // At most 65535 + 2^31 - 1: no overflow, and a huge pass simply ends the wait.
    elapsed += TicksBetween(start, now);
    start = now;
    // Delay(100) first sleeps with rest 100; if the next reading is 100 later, rest is 0 and Sleep
    // only handles the waiting events.
    const std::uint32_t rest = elapsed < milliseconds ? milliseconds - elapsed : 0;
    if (!sleep.Sleep(rest)) {
      return;
    }
  }
}

}  // namespace zan::platform
