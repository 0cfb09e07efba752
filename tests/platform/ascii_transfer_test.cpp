// The plain-text transfer against a line that the far end holds: nobody reads the terminal, as a
// modem that keeps its clear-to-send line down.
#include "platform/ascii_transfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/com_port.h"
#include "tests/platform/support/pty_peer.h"

namespace zan::platform {
namespace {

// A pseudo-terminal whose far end reads only when asked to.
class HeldLine {
 public:
  explicit HeldLine(const std::string& link) {
    termios raw{};
    cfmakeraw(&raw);
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, &raw, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    EXPECT_EQ(symlink(ttyname(slave_), link.c_str()), 0);
  }
  ~HeldLine() {
    close(master_);
    close(slave_);
  }
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;

  // Writes to the port from the far end.
  void Write(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything that has reached the far end so far.
  std::string ReadAll() {
    std::string got;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        return got;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(AsciiTransferTest, ALineHeldPastTheTimeoutFailsAndDiscardsTheRestOfTheFile) {
  test::TempDir dir;
  const std::string link = dir.Path() + "/com1";
  setenv("ZANFLASH_COM1", link.c_str(), 1);
  HeldLine line(link);

  // Far more than the terminal and the port can hold together.
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) {
    text += ":10" + std::to_string(100000 + i) + "00112233445566778899AABBCCDDEEFF00\r\n";
  }
  const std::string file = dir.Path() + "/image.hex";
  std::ofstream(file, std::ios::binary) << text;

  const ComMap com_map;
  ComPort port(com_map);
  port.SetOpen(true);
  AsciiTransfer transfer(port);
  transfer.SetTransmitTimeoutTicks(10);  // 550 ms
  transfer.SetFileName(file);
  QSignalSpy errors(&transfer, &AsciiTransfer::ProtocolError);
  QSignalSpy finishes(&transfer, &AsciiTransfer::ProtocolFinish);
  QElapsedTimer clock;
  clock.start();
  transfer.StartTransmit();
  while (finishes.isEmpty() && clock.elapsed() < 20000) {
    Delay(10);
  }
  const qint64 took = clock.elapsed();

  ASSERT_EQ(finishes.count(), 1);
  EXPECT_EQ(finishes.at(0).at(0).toInt(), AsciiTransfer::kErrorTimeout);
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(errors.at(0).at(0).toInt(), AsciiTransfer::kErrorTimeout);
  EXPECT_GE(took, 10 * 55);
  EXPECT_LT(took, 10000);

  // Nothing of the file waits to be sent any more: the next command has the whole buffer and
  // reaches the far end right behind what had left before the failure.
  EXPECT_EQ(port.OutBuffUsed(), 0);
  EXPECT_NO_THROW(port.PutString("ATGM\r"));
  std::string received;
  for (int i = 0; i < 200 && received.size() < 5; ++i) {
    Delay(10);
    received += line.ReadAll();
  }
  for (int i = 0; i < 20; ++i) {
    Delay(10);
    received += line.ReadAll();
  }
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received.substr(received.size() - 5), "ATGM\r");
  const std::string sent = received.substr(0, received.size() - 5);
  EXPECT_EQ(sent, text.substr(0, sent.size()));
  EXPECT_LT(sent.size(), text.size());
}

// What the far end sends while part of the file has not left yet is before the end of the
// transfer: it can be told from what comes after, the answer to the whole file.
TEST(AsciiTransferTest, WhatArrivesBeforeTheEndIsToldFromTheAnswer) {
  test::TempDir dir;
  const std::string link = dir.Path() + "/com1";
  setenv("ZANFLASH_COM1", link.c_str(), 1);
  HeldLine line(link);
  std::string text;
  for (int i = 0; text.size() < 30000; ++i) {
    text += ":10" + std::to_string(100000 + i) + "00112233445566778899AABBCCDDEEFF00\r\n";
  }
  const std::string file = dir.Path() + "/image.hex";
  std::ofstream(file, std::ios::binary) << text;

  const ComMap com_map;
  ComPort port(com_map);
  port.SetOpen(true);
  AsciiTransfer transfer(port);
  transfer.SetFileName(file);
  QSignalSpy finishes(&transfer, &AsciiTransfer::ProtocolFinish);
  transfer.StartTransmit();
  Delay(200);  // the far end reads nothing yet: the file waits in the port
  const std::string noise = "Program was successful\r\n";
  line.Write(noise);
  Delay(200);
  std::string received;
  for (int i = 0; i < 2000 && finishes.isEmpty(); ++i) {
    received += line.ReadAll();
    Delay(5);
  }
  ASSERT_EQ(finishes.count(), 1);
  EXPECT_EQ(finishes.at(0).at(0).toInt(), 0);
  EXPECT_EQ(received + line.ReadAll(), text);
  const std::string answer = "No RX data timeout\r\n";
  line.Write(answer);
  for (int i = 0; i < 100 && port.ReceivedCount() < noise.size() + answer.size(); ++i) {
    Delay(10);
  }
  EXPECT_GE(transfer.ReceivedBeforeTheEnd(), noise.size());
  port.DropReceivedBefore(transfer.ReceivedBeforeTheEnd());
  std::string after;
  for (int c; (c = port.GetChar()) >= 0;) {
    after.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(after, answer);
}

}  // namespace
}  // namespace zan::platform
