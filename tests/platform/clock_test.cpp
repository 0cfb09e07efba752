/*
 * Checks the millisecond clock and the two waits, Delay and EventSleep, measuring them against
 * steady_clock so that an error in the tick arithmetic shows up in the elapsed time. Events come
 * from Later objects and a QTimer that fire inside the wait under test, since no main loop runs
 * here. Tests that shift the tick counter do so through an offset that outlives them, so the
 * fixture sets it back to 0 after each test.
 */
#include "platform/clock.h"
#include "tests/platform/support/later.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

namespace zan::platform {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ClockTest : public testing::Test {
 protected:
  void TearDown() override { SetMillisecondTicksOffset(0); }
};

TEST_F(ClockTest, TicksHaveTheTopBitClearAndWrapModulo31Bits) {
  SetMillisecondTicksOffset(0x7FFFFFFFu);
  const std::uint32_t before = MillisecondTicks();
  // With this offset a clock reading of 1 or more would carry into bit 31, so the top bit stays
  // clear only if the sum is masked.
  EXPECT_EQ(before & 0x80000000u, 0u);
  // 16 ticks lead from 0x7FFFFFF0 to the wrap and 16 more to 0x10, which makes 0x20.
  EXPECT_EQ(TicksBetween(0x7FFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(TicksBetween(5u, 5u), 0u);
}

TEST_F(ClockTest, DelayZeroHandlesNoEventsAndDelayOneHandlesThem) {
  bool handled = false;
  test::Later later1(0, [&] { handled = true; });
  Delay(0);
  EXPECT_FALSE(handled);
  Delay(1);
  EXPECT_TRUE(handled);
}

TEST_F(ClockTest, DelayLastsAtLeastItsTimeAndKeepsTimersRunning) {
  int fired = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  timer.start();
  const auto start = Clock::now();
  const std::uint32_t ticks_before = MillisecondTicks();
  Delay(300);
  const long long took = MillisecondsSince(start);
  EXPECT_GE(TicksBetween(ticks_before, MillisecondTicks()), 300u);
  // Both clocks are cut to whole milliseconds at different moments, so a wait of 300 ticks can
  // measure as 299 here.
  EXPECT_GE(took, 299);
  EXPECT_LT(took, 800);
  EXPECT_GE(fired, 5);
}

TEST_F(ClockTest, DelayAcrossTheWrapOfTheClockEndsOnTime) {
  // 100 ms before the 31-bit counter starts again from 0.
  const std::uint32_t now = MillisecondTicks();
  // If now is 1000, the clock reads 0x7FFFFFFF - 100 from here on; it wraps to 0 after 101 ticks
  // and the wait ends near tick 199.
  SetMillisecondTicksOffset(0x7FFFFFFFu - now - 100u);
  const auto start = Clock::now();
  Delay(300);
  const long long took = MillisecondsSince(start);
  EXPECT_LT(MillisecondTicks(), 1000u);  // the clock did wrap during the wait
  EXPECT_GE(took, 299);
  EXPECT_LT(took, 800);
}

TEST_F(ClockTest, AHandlerThatOutlastsTheWaitEndsIt) {
  // One pass of event handling longer than the whole wait (a modal box left open).
  test::Later later2(0, [] {
    const auto start = Clock::now();
    while (MillisecondsSince(start) < 150) {
    }
  });
  const auto start = Clock::now();
  // The busy handler runs inside this wait, which can only return once the handler does; the upper
  // bound shows that the wait does not start over afterwards.
  Delay(50);
  const long long took = MillisecondsSince(start);
  EXPECT_GE(took, 150);
  EXPECT_LT(took, 600);
}

TEST_F(ClockTest, EventSleepEndsEarlyOnWake) {
  EventSleep sleep;
  test::Later later3(50, [&] { sleep.Wake(); });
  const auto start = Clock::now();
  EXPECT_TRUE(sleep.Sleep(5000));
  const long long took = MillisecondsSince(start);
  EXPECT_GE(took, 45);
  EXPECT_LT(took, 1000);
  // A wake that comes before the sleep makes the next one return at once.
  sleep.Wake();
  const auto again = Clock::now();
  EXPECT_TRUE(sleep.Sleep(5000));
  EXPECT_LT(MillisecondsSince(again), 100);
  EXPECT_FALSE(ShuttingDown());
}

}  // namespace
}  // namespace zan::platform
