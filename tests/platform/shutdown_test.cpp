// The program shutting down in the middle of a wait. Its own program, since the application
// cannot be brought back once it has been told to quit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "platform/clock.h"
#include "tests/platform/support/later.h"

namespace zan::platform {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ShutdownTest, QuitEndsTheRunningWaitAndEveryLaterOne) {
  ASSERT_FALSE(ShuttingDown());
  test::Later later1(100, [] { QCoreApplication::exit(0); });
  const auto start = Clock::now();
  Delay(5000);
  const long long took = MillisecondsSince(start);
  EXPECT_GE(took, 95);
  EXPECT_LT(took, 2000);
  EXPECT_TRUE(ShuttingDown());

  const auto later = Clock::now();
  Delay(2000);
  EventSleep sleep;
  EXPECT_FALSE(sleep.Sleep(2000));
  EXPECT_LT(MillisecondsSince(later), 100);
}

TEST(ShutdownTest, QuitFromTheMainLoopCountsToo) {
  ClearShuttingDownForTesting();
  bool delay_ended = false;
  long long took = 0;
  test::Later later2(0, [&] {
    test::Later later3(100, [] { QCoreApplication::quit(); });
    const auto start = Clock::now();
    Delay(5000);
    took = MillisecondsSince(start);
    delay_ended = true;
  });
  QCoreApplication::exec();
  EXPECT_TRUE(delay_ended);
  EXPECT_LT(took, 2000);
  EXPECT_TRUE(ShuttingDown());
}

}  // namespace
}  // namespace zan::platform
