/*
 * Runs SendCommand and WaitForAnswer over a real port object whose other end is a pseudo terminal
 * played by the test. The fixture points COM1 at that peer and opens the port; each test then
 * writes, schedules an answer or hangs up, and checks the result, the characters left over and the
 * time taken. Time bounds are loose at the top because event handling and scheduling add to a
 * wait.
 */
#include "modem/command_channel.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/com_port.h"
#include "tests/platform/support/later.h"
#include "tests/platform/support/pty_peer.h"

namespace zan {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ComPort;
using platform::ComPortError;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class CommandChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ZANFLASH_COM1", peer_.Link().c_str(), 1);
    port_.SetOpen(true);
  }
  // The offset is global to the process, so the shift made by the clock wrap test must be undone
  // or it would reach the tests that follow.
  void TearDown() override { platform::SetMillisecondTicksOffset(0); }

  // Lets the written characters reach the port's receive buffer.
  void Settle(int count) {
    // Polls for about half a second at most. The assertion wants the exact count, so surplus
    // characters fail too; a failure returns from Settle only, not from the calling test.
    for (int i = 0; i < 100 && port_.CharReady() < count; ++i) {
      platform::Delay(5);
    }
    ASSERT_EQ(port_.CharReady(), count);
  }

  test::PtyPeer peer_;
  const platform::ComMap com_map_;
  // Must stay below com_map_: members are initialised in the order of declaration, and the port is
  // built from the map.
  ComPort port_{com_map_};
};

TEST_F(CommandChannelTest, SendCommandQueuesTheBytesAsTheyAreAndOpensAClosedPort) {
  port_.SetOpen(false);
  SendCommand(port_, "AT&F1S0=0&W&F2S0=0&W1YZ\r");
  EXPECT_TRUE(port_.Open());
  platform::Delay(50);
  EXPECT_EQ(peer_.Received(), "AT&F1S0=0&W&F2S0=0&W1YZ\r");
}

TEST_F(CommandChannelTest, AnAnswerThatArrivedBeforeTheWaitIsFoundAtOnceAndLeftoversStay) {
  peer_.Write("AT\r\r\nOK\r\nBoot>tail");
  Settle(18);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForAnswer(port_, "OK^Boot>", kTicks2s), 1);
  EXPECT_EQ(port_.CharReady(), 11);  // "\r\nBoot>tail"
  // The second wait goes on where the first stopped. It takes the seven characters up to the
  // prompt and leaves "tail" for GetChar.
  EXPECT_EQ(WaitForAnswer(port_, "OK^Boot>", kTicks2s), 2);
  EXPECT_LT(MillisecondsSince(start), 200);
  EXPECT_EQ(port_.GetChar(), 't');
}

TEST_F(CommandChannelTest, AnAnswerInSmallLettersThatComesLaterEndsTheWait) {
  peer_.Answer("AT\r", "AT\r\r\nok\r\n", 300);
  SendCommand(port_, "AT\r");
  const auto start = Clock::now();
  EXPECT_EQ(WaitForAnswer(port_, "OK^Boot>", kTicks2s), 1);
  const long long took = MillisecondsSince(start);
  EXPECT_GE(took, 295);
  EXPECT_LT(took, 1000);
}

TEST_F(CommandChannelTest, AnEmptyListReturnsAtOnceEvenOnAClosedPort) {
  port_.SetOpen(false);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForAnswer(port_, "", kTicks4s), 0);
  EXPECT_LT(MillisecondsSince(start), 20);
  // This path leaves a closed port closed, whereas SendCommand opens one.
  EXPECT_FALSE(port_.Open());
}

TEST_F(CommandChannelTest, TimeOutsLastFrom55TPlus1To55TPlus55Milliseconds) {
  for (const std::uint16_t ticks : {std::uint16_t{1}, kTicks0_7s, kTicks2s}) {
    const auto start = Clock::now();
    EXPECT_EQ(WaitForAnswer(port_, "OK", ticks), 0);
    const long long took = MillisecondsSince(start);
    EXPECT_GE(took, 55 * ticks) << ticks;  // 55*T+1, less one for the clock's rounding
    // For T = 1 the wait itself lasts 56 to 110 ms; the further 300 ms are slack for a busy
    // machine.
    EXPECT_LE(took, 55 * ticks + 55 + 300) << ticks;
  }
}

TEST_F(CommandChannelTest, ATimeOutAcrossTheWrapOfTheClockLastsAsLong) {
  const std::uint32_t now = platform::MillisecondTicks();
  // Places the clock 300 ms before 0x7FFFFFFF, so it wraps to 0 in the middle of the wait. The
  // small tick value read afterwards proves that the wrap did take place.
  platform::SetMillisecondTicksOffset(0x7FFFFFFFu - now - 300u);
  const auto start = Clock::now();
  EXPECT_EQ(WaitForAnswer(port_, "OK", kTicks0_7s), 0);
  const long long took = MillisecondsSince(start);
  EXPECT_LT(platform::MillisecondTicks(), 10000u);
  EXPECT_GE(took, 55 * kTicks0_7s);
  EXPECT_LE(took, 55 * kTicks0_7s + 55 + 300);
}

TEST_F(CommandChannelTest, OneCharacterIsTakenPerPassWithEventsHandledBetween) {
  peer_.Write(std::string(100, '.') + "OK");
  Settle(102);
  int passes = 0;
  QTimer each_pass;
  // An interval of 0 fires once each time the event loop runs. Taking all 102 characters in a
  // single pass would leave the count near 1; 90 allows for a few passes without a timer event.
  each_pass.setInterval(0);
  QObject::connect(&each_pass, &QTimer::timeout, [&] { ++passes; });
  each_pass.start();
  EXPECT_EQ(WaitForAnswer(port_, "OK", kTicks2s), 1);
  EXPECT_GE(passes, 90);
}

TEST_F(CommandChannelTest, TriggerEventsWaitUntilTheWaitIsOver) {
  std::string events;
  QObject::connect(&port_, &ComPort::TriggerAvail,
                   [&](std::uint16_t count) { events += "avail" + std::to_string(count) + " "; });
  QObject::connect(&port_, &ComPort::TriggerData, [&](std::uint16_t) { events += "data "; });
  port_.AddDataTrigger("\r");
  peer_.Answer("ATI3\r", "ATI3\r\r\nZAN 56K q3\r\n", 100);
  SendCommand(port_, "ATI3\r");
  EXPECT_EQ(WaitForAnswer(port_, "ZAN 56K", kTicks2s), 1);
  EXPECT_EQ(events, "");
  // Held back events are delivered only once the event loop runs again. The carriage returns in
  // the echo were consumed by the wait and raise no data event; the one after q3 does, between the
  // four characters up to it and the line feed.
  platform::Delay(50);
  // The wait took "ATI3\r\r\nZAN 56K"; " q3\r\n" is left and announced.
  EXPECT_EQ(events, "avail4 data avail1 ");
}

TEST_F(CommandChannelTest, APortThatFailsDuringTheWaitRaisesTheError) {
  test::Later later1(100, [this] { peer_.Hangup(); });
  const auto start = Clock::now();
  try {
    WaitForAnswer(port_, "OK", kTicks2s);
    ADD_FAILURE() << "the wait ended without the error";
  } catch (const ComPortError& error) {
    EXPECT_EQ(error.kind(), ComPortError::Kind::kGone);
  }
  // Shows that the hangup ended the wait, not the time-out of kTicks2s.
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_FALSE(port_.Open());
}

}  // namespace
}  // namespace zan
