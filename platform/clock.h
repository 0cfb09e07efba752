// The system's millisecond counter, the 55 ms tick of the modem time-outs, and the waits that
// keep the event loop running. Every wait sleeps in a nested event loop until its deadline (or
// until the thing it waits for arrives); none of them spins.
#pragma once

#include <cstdint>

class QEventLoop;

namespace zan::platform {

// Milliseconds of a monotonic clock with the top bit cleared: a 31-bit value that starts again
// from 0 about every 24.8 days.
std::uint32_t MillisecondTicks();

// The same monotonic clock, whole: "exit 1234.000567890" lines of the timing hooks are read
// against it from outside (CLOCK_MONOTONIC).
struct MonotonicTime {
  long long seconds = 0;
  long nanoseconds = 0;
};
MonotonicTime MonotonicNow();

// Moves the clock by this many milliseconds (modulo 2^31), so that tests reach the wrap quickly.
void SetMillisecondTicksOffset(std::uint32_t offset);

// The time-out unit of the modem waits.
constexpr std::uint32_t kTickMilliseconds = 55;

// The distance from an earlier reading of MillisecondTicks() to a later one, taking one wrap of
// the 31-bit counter into account.
constexpr std::uint32_t TicksBetween(std::uint32_t earlier, std::uint32_t later) {
  return (later - earlier) & 0x7FFFFFFFu;
}

// Waits at least `milliseconds` while the event loop handles everything that comes. 0 returns at
// once without handling anything; any other wait handles events at least once and ends at the
// first clock reading at or past the time. A single pass of event handling that lasts longer than
// the whole wait (a modal box left open), or a wrap of the clock, ends the wait normally.
// When the program is shutting down, returns at once.
void Delay(std::uint16_t milliseconds);

// One sleep in a nested event loop: it lasts until its time is up, until Wake() is called (from
// an event handler that runs during the sleep), or until the application quits.
class EventSleep {
 public:
  EventSleep() = default;
  EventSleep(const EventSleep&) = delete;
  EventSleep& operator=(const EventSleep&) = delete;

  // Handles events for at most `milliseconds` (0: only those already waiting). Returns false
  // when the sleep was ended by the application's quit (see ShuttingDown()); a Wake() that came
  // before the call makes it return at once after handling the waiting events.
  bool Sleep(std::uint32_t milliseconds);
  // Ends the running sleep, or the next one if none runs.
  void Wake();

 private:
  QEventLoop* loop_ = nullptr;
  bool woken_ = false;
};

// Handles the events that are already waiting, without sleeping.
void ProcessPendingEvents();

// True once a nested wait was ended by QCoreApplication::quit() or exit(), or the application
// announced that it is about to quit. From then on every wait returns at once.
bool ShuttingDown();
// Forgets the shutdown again, for tests that run several cases in one process.
void ClearShuttingDownForTesting();

}  // namespace zan::platform
