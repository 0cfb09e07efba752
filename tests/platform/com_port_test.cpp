#include "platform/com_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/clock.h"
#include "platform/port_claim.h"
#include "tests/platform/support/pty_peer.h"

namespace zan::platform {
namespace {

using test::PtyPeer;

class ComPortTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ZANFLASH_COM1", peer_.Link().c_str(), 1);
    setenv("ZANFLASH_COM2", (dir_.Path() + "/nothing").c_str(), 1);
  }

  // Handles events until `done` holds or a second has passed.
  template <typename Done>
  static bool Await(Done done) {
    for (int i = 0; i < 100 && !done(); ++i) {
      Delay(10);
    }
    // Asks once more, so that a result which came during the last Delay still counts. The
    // condition is evaluated repeatedly and must not use up what it looks at.
    return done();
  }

  ComMap com_map_;  // the environment's devices
  test::TempDir dir_;
  PtyPeer peer_;
};

TEST_F(ComPortTest, OpensTheCanonicalDeviceAndSettingTheSameStateDoesNothing) {
  ComPort port(com_map_);
  EXPECT_FALSE(port.Open());
  port.SetOpen(false);
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.DevicePath(), peer_.Device());
  port.PutString("AT\r");
  port.SetOpen(true);  // no reopen: the queued text is still sent
  EXPECT_TRUE(Await([&] { return peer_.Received() == "AT\r"; }));
  port.SetOpen(false);
  EXPECT_FALSE(port.Open());
}

TEST_F(ComPortTest, SendingOrTakingOnAClosedPortOpensIt) {
  ComPort port(com_map_);
  port.PutString("ATI3\r");
  EXPECT_TRUE(port.Open());
  EXPECT_TRUE(Await([&] { return peer_.Received() == "ATI3\r"; }));
  port.SetOpen(false);
  EXPECT_EQ(port.GetChar(), -1);
  EXPECT_TRUE(port.Open());
}

TEST_F(ComPortTest, AFreshlyOpenedPortStartsEmptyAndCharactersComeOneAtATime) {
  ComPort port(com_map_);
  port.SetOpen(true);
  port.SetOpen(false);
  peer_.Write("stale");  // waits in the terminal while nobody reads it
  port.SetOpen(true);
  peer_.Write("OK\r");
  ASSERT_TRUE(Await([&] { return port.CharReady() == 3; }));
  EXPECT_EQ(port.GetChar(), 'O');
  EXPECT_EQ(port.CharReady(), 2);
  EXPECT_EQ(port.GetChar(), 'K');
  EXPECT_EQ(port.GetChar(), '\r');
  EXPECT_EQ(port.GetChar(), -1);
}

TEST_F(ComPortTest, ChangingTheNumberWhileOpenReopensOnTheOtherDevice) {
  PtyPeer second;
  setenv("ZANFLASH_COM3", second.Link().c_str(), 1);
  ComPort port(com_map_);
  port.SetOpen(true);
  port.SetComNumber(1);  // the same number: nothing happens
  EXPECT_EQ(port.DevicePath(), peer_.Device());
  port.SetComNumber(3);
  EXPECT_TRUE(port.Open());
  EXPECT_EQ(port.DevicePath(), second.Device());
  port.PutString("AT\r");
  EXPECT_TRUE(Await([&] { return second.Received() == "AT\r"; }));
  EXPECT_EQ(peer_.Received(), "");
}

TEST_F(ComPortTest, OpenErrorsSayWhatWasWrong) {
  struct Case {
    const char* env;
    ComPortError::Kind kind;
  };
  const std::string plain_file = dir_.Path() + "/file";
  std::ofstream(plain_file) << "x";
  const std::string fifo = dir_.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"", ComPortError::Kind::kNoSuchDevice},  // COM2: a path with nothing behind it
      {plain_file.c_str(), ComPortError::Kind::kNotSerial},
      {fifo.c_str(), ComPortError::Kind::kNotSerial},
      {dir_.Path().c_str(), ComPortError::Kind::kNotSerial},
      {"/dev/null", ComPortError::Kind::kNotSerial},  // a character device, but no terminal
  };
  for (const Case& c : cases) {
    if (*c.env != 0) {
      setenv("ZANFLASH_COM2", c.env, 1);
    }
    ComPort port(com_map_);
    port.SetComNumber(2);
    try {
      port.SetOpen(true);
      ADD_FAILURE() << "opened " << c.env;
    } catch (const ComPortError& error) {
      EXPECT_EQ(error.kind(), c.kind) << error.what();
      EXPECT_EQ(error.com_number(), 2);
      ASSERT_NE(port.LastError(), nullptr);
      EXPECT_EQ(port.LastError()->kind(), c.kind);
    }
    EXPECT_FALSE(port.Open());
  }
  ComPort port(com_map_);
  port.SetComNumber(5);
  EXPECT_THROW(port.SetOpen(true), ComPortError);
}

TEST_F(ComPortTest, APortHeldByAnotherProgramIsBusyUntilItLetsGo) {
  QProcess holder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_COM1", QString::fromStdString(peer_.Device()));
  holder.setProcessEnvironment(env);
  holder.start(QString::fromUtf8(ZAN_PORT_HOLDER), {});
  ASSERT_TRUE(holder.waitForStarted());
  ASSERT_TRUE(holder.waitForReadyRead(5000));
  ASSERT_EQ(holder.readLine().trimmed().toStdString(), "open");

  // Through the link: another name of the same device.
  ComPort port(com_map_);
  try {
    port.SetOpen(true);
    ADD_FAILURE() << "opened a port held by another program";
  } catch (const ComPortError& error) {
    EXPECT_EQ(error.kind(), ComPortError::Kind::kBusy) << error.what();
    EXPECT_NE(std::string(error.what()).find("in use"), std::string::npos);
  }
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(5000));
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
}

// The claims other serial programs put on a device, each alone: every one makes the port busy,
// for root as well, and none of them is undone by our attempt.
TEST_F(ComPortTest, EveryClaimOfAnotherProgramMakesThePortBusy) {
  setenv("ZANFLASH_TEST_LOCK_DIR", dir_.Path().c_str(), 1);
  const std::string lock_file = dir_.Path() + "/" + PortClaim::LockFileName(peer_.Device());
  enum class Claim { kExclusive, kFlock, kLockFileOfALiveProcess };
  for (const Claim claim : {Claim::kExclusive, Claim::kFlock, Claim::kLockFileOfALiveProcess}) {
    const int held = open(peer_.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held, 0);
    switch (claim) {
      case Claim::kExclusive:
        ASSERT_EQ(ioctl(held, TIOCEXCL), 0);
        break;
      case Claim::kFlock:
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        break;
      case Claim::kLockFileOfALiveProcess: {
        // HDB form, written an hour ago by a program that still runs (init is always there).
        std::ofstream(lock_file) << "         1\n";
        const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimes(lock_file.c_str(), old), 0);
        break;
      }
    }
    const int kind = static_cast<int>(claim);
    {
      ComPort port(com_map_);
      try {
        port.SetOpen(true);
        ADD_FAILURE() << "claim " << kind << ": opened a port another program holds";
      } catch (const ComPortError& error) {
        EXPECT_EQ(error.kind(), ComPortError::Kind::kBusy) << kind << ": " << error.what();
      }
      EXPECT_FALSE(port.Open());
    }
    int exclusive = 0;
    ASSERT_EQ(ioctl(held, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive != 0, claim == Claim::kExclusive) << kind << ": the holder's mode changed";
    if (claim == Claim::kLockFileOfALiveProcess) {
      EXPECT_TRUE(std::ifstream(lock_file).good()) << "the live holder's lock file was removed";
      unlink(lock_file.c_str());
    }
    ioctl(held, TIOCNXCL);
    close(held);
    ComPort port(com_map_);
    port.SetOpen(true);  // let go of: the port is free again
    EXPECT_TRUE(port.Open()) << kind;
  }
  unsetenv("ZANFLASH_TEST_LOCK_DIR");
}

// A lock file whose program has ended is stale: it is removed and the port opens.
TEST_F(ComPortTest, ALockFileOfAnEndedProcessIsRemoved) {
  setenv("ZANFLASH_TEST_LOCK_DIR", dir_.Path().c_str(), 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string lock_file = dir_.Path() + "/" + PortClaim::LockFileName(peer_.Device());
  std::ofstream(lock_file) << std::to_string(child) << "\n";
  ComPort port(com_map_);
  port.SetOpen(true);
  EXPECT_TRUE(port.Open());
  EXPECT_FALSE(std::ifstream(lock_file).good());
  unsetenv("ZANFLASH_TEST_LOCK_DIR");
}

TEST(PortClaimTest, LockFilesAreNamedAfterThePathBelowDev) {
  EXPECT_EQ(PortClaim::LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
  EXPECT_EQ(PortClaim::LockFileName("/dev/pts/3"), "LCK..pts_3");
}

TEST_F(ComPortTest, WhileWeHoldThePortAnotherProgramCannotOpenIt) {
  ComPort port(com_map_);
  port.SetOpen(true);
  QProcess holder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_COM1", QString::fromStdString(peer_.Device()));
  holder.setProcessEnvironment(env);
  holder.start(QString::fromUtf8(ZAN_PORT_HOLDER), {});
  ASSERT_TRUE(holder.waitForFinished(5000));
  EXPECT_EQ(holder.exitCode(), 1);
  EXPECT_TRUE(holder.readAll().startsWith("failed"));
}

TEST_F(ComPortTest, AUserWhoMayNotOpenTheDeviceIsToldSo) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root to run the other program as an unprivileged user";
  }
  // The terminal's device belongs to root and is not open to others.
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZANFLASH_COM1", QString::fromStdString(peer_.Device()));
  other.setProcessEnvironment(env);
  // setpriv changes the user and group and then runs the holder in its own place, so the output
  // and exit status are the holder's. Supplementary groups are dropped because one of them might
  // still grant access to the device.
  other.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   QString::fromUtf8(ZAN_PORT_HOLDER)});
  ASSERT_TRUE(other.waitForFinished(5000));
  const std::string said = other.readAll().toStdString();
  EXPECT_EQ(other.exitCode(), 1) << said;
  EXPECT_NE(said.find("permission denied"), std::string::npos) << said;
  EXPECT_NE(said.find("dialout"), std::string::npos) << said;
}

TEST_F(ComPortTest, ASendThatDoesNotFitIsRefusedWhole) {
  ComPort port(com_map_);
  port.SetOpen(true);
  EXPECT_EQ(port.OutBuffFree(), ComPort::kOutSize);
  try {
    port.PutString(std::string(ComPort::kOutSize + 1, 'x'));
    ADD_FAILURE() << "sent more than the buffer holds";
  } catch (const ComPortError& error) {
    EXPECT_EQ(error.kind(), ComPortError::Kind::kTransmitOverflow);
  }
  EXPECT_EQ(port.OutBuffUsed(), 0);
  port.PutString(std::string(ComPort::kOutSize, 'y'));
  EXPECT_TRUE(Await([&] { return port.OutputDrained(); }));
  EXPECT_EQ(peer_.Received(), std::string(ComPort::kOutSize, 'y'));
}

TEST_F(ComPortTest, ADeviceThatGoesAwayClosesThePortOnceAndFailsTheNextUse) {
  ComPort port(com_map_);
  QSignalSpy failed(&port, &ComPort::Failed);
  port.SetOpen(true);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  peer_.Hangup();
  Delay(300);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(failed.count(), 1);
  // Qt would report the dead device in a tight loop if the port stayed open.
  const long cpu_ms = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000 +
                      (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1000 +
                      (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000 +
                      (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1000;
  EXPECT_LT(cpu_ms, 150);
  try {
    port.PutString("AT\r");
    ADD_FAILURE() << "sent to a device that went away";
  } catch (const ComPortError& error) {
    EXPECT_EQ(error.kind(), ComPortError::Kind::kGone);
  }
}

// A USB adapter pulled out: its node goes with it. Opening the port again in vain reports that
// the device went away, once; after that it is a port without a device. Plugged in again (here:
// another terminal behind the same name), it opens as any port does.
TEST_F(ComPortTest, ReopeningADeviceThatWentAwayReportsItGone) {
  ComPort port(com_map_);
  QSignalSpy failed(&port, &ComPort::Failed);
  port.SetOpen(true);
  peer_.Hangup();
  ASSERT_TRUE(Await([&] { return failed.count() == 1; }));
  ASSERT_FALSE(port.Open());
  // The node is gone. (Not the old link: once closed, its terminal's number may be given to
  // another program's terminal.)
  setenv("ZANFLASH_COM1", (dir_.Path() + "/unplugged").c_str(), 1);
  auto open_error = [&]() -> std::optional<ComPortError::Kind> {
    try {
      port.SetOpen(true);
    } catch (const ComPortError& error) {
      EXPECT_EQ(port.LastError()->kind(), error.kind());
      return error.kind();
    }
    return std::nullopt;
  };
  EXPECT_EQ(open_error(), ComPortError::Kind::kGone);
  EXPECT_EQ(open_error(), ComPortError::Kind::kNoSuchDevice);

  PtyPeer again;
  setenv("ZANFLASH_COM1", again.Link().c_str(), 1);
  EXPECT_EQ(open_error(), std::nullopt);
  EXPECT_TRUE(port.Open());
  port.PutString("AT\r");
  EXPECT_TRUE(Await([&] { return again.Received() == "AT\r"; })) << again.Received();
}

class TriggerTest : public ComPortTest {
 protected:
  void SetUp() override {
    ComPortTest::SetUp();
    port_.SetOpen(true);
    QObject::connect(&port_, &ComPort::TriggerAvail, [this](std::uint16_t count) {
      events_ += "avail" + std::to_string(count) + " ";
      // Takes what was announced, as the debug echo does.
      for (int i = 0; i < count; ++i) {
        taken_.push_back(static_cast<char>(port_.GetChar()));
      }
    });
    QObject::connect(&port_, &ComPort::TriggerData, [this](std::uint16_t handle) {
      events_ += "data" + std::to_string(handle) + " ";
    });
  }

  ComPort port_{com_map_};
  std::string events_;
  std::string taken_;
};

TEST_F(TriggerTest, EventsFollowTheStreamAvailBeforeEachMatch) {
  const std::uint16_t cr = port_.AddDataTrigger("\r");
  const std::uint16_t boot = port_.AddDataTrigger("Boot>");
  EXPECT_NE(cr, 0);
  EXPECT_NE(cr, boot);
  peer_.Write("OK\r\nBoot> xy");
  ASSERT_TRUE(Await([&] { return taken_.size() == 12; }));
  // The 12 characters fall into "OK\r" (3), "\nBoot>" (6) and " xy" (3). Each match ends its
  // stretch and is reported after the characters that complete it, so a handler has already taken
  // the matched text when the data event comes.
  EXPECT_EQ(events_, "avail3 data" + std::to_string(cr) + " avail6 data" + std::to_string(boot) +
                         " avail3 ");
  EXPECT_EQ(taken_, "OK\r\nBoot> xy");

  // Case is respected unless asked otherwise; removed and unknown handles are harmless.
  port_.RemoveTrigger(boot);
  port_.RemoveTrigger(boot);
  port_.RemoveTrigger(999);
  // The case-sensitive "Boot>" trigger is gone by now, so only this one, which ignores case, can
  // answer "BOOT>".
  const std::uint16_t folded = port_.AddDataTrigger("boot>", true);
  events_.clear();
  taken_.clear();
  peer_.Write("BOOT>");
  ASSERT_TRUE(Await([&] { return taken_.size() == 5; }));
  EXPECT_EQ(events_, "avail5 data" + std::to_string(folded) + " ");
}

TEST_F(TriggerTest, HeldEventsComeAfterTheHoldForWhatIsStillWaiting) {
  const std::uint16_t cr = port_.AddDataTrigger("\r");
  port_.HoldTriggers();
  peer_.Write("AT\rOK\r");
  // Characters still collect in the port during the hold; only the events are kept back.
  ASSERT_TRUE(Await([&] { return port_.CharReady() == 6; }));
  EXPECT_EQ(events_, "");
  // What a wait takes is never announced.
  for (int i = 0; i < 3; ++i) {
    port_.GetChar();
  }
  port_.ReleaseTriggers();
  EXPECT_EQ(events_, "");  // delivered from the event loop, not inside the release
  ASSERT_TRUE(Await([&] { return !events_.empty(); }));
  // The first "\r" was taken during the hold and its match is dropped with it. The three
  // characters left give one avail and one match.
  EXPECT_EQ(events_, "avail3 data" + std::to_string(cr) + " ");
  EXPECT_EQ(taken_, "OK\r");
}

}  // namespace
}  // namespace zan::platform
