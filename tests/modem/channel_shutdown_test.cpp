// A wait for an answer when the program shuts down. Its own program, since the application
// cannot be brought back once it has been told to quit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "modem/command_channel.h"
#include "platform/clock.h"
#include "platform/com_port.h"
#include "tests/platform/support/later.h"
#include "tests/platform/support/pty_peer.h"

namespace zan {
namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ChannelShutdownTest, TheWaitEndsWithNoAnswerAndLaterWaitsReturnAtOnce) {
  test::PtyPeer peer;
  setenv("ZANFLASH_COM1", peer.Link().c_str(), 1);
  const platform::ComMap com_map;
  platform::ComPort port(com_map);
  port.SetOpen(true);
  test::Later later1(100, [] { QCoreApplication::exit(0); });
  // The answer comes after the quit: it is not looked at.
  test::Later later2(300, [&] { peer.Write("OK"); });
  const auto start = Clock::now();
  EXPECT_EQ(WaitForAnswer(port, "OK", kTicks4s), 0);
  EXPECT_GE(MillisecondsSince(start), 95);
  EXPECT_LT(MillisecondsSince(start), 1000);

  peer.Write("OK");
  platform::Delay(50);  // returns at once as well
  const auto later = Clock::now();
  EXPECT_EQ(WaitForAnswer(port, "OK", kTicks4s), 0);
  EXPECT_LT(MillisecondsSince(later), 50);
}

}  // namespace
}  // namespace zan
