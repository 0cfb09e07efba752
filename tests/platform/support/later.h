// Runs a function once, from the event loop, some milliseconds after it was set up (or never,
// when destroyed before).
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

namespace zan::test {

class Later {
 public:
  Later(int milliseconds, std::function<void()> action) : action_(std::move(action)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { action_(); });
    timer_.start(milliseconds);
  }
  Later(const Later&) = delete;
  Later& operator=(const Later&) = delete;

 private:
  std::function<void()> action_;
  QTimer timer_;
};

}  // namespace zan::test
