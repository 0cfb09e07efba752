// The output queue: a writer that never waits for its reader, whole lines left out and counted
// once the queue is full, the closing lines always kept, and a reader that went away.
#include "platform/output_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace zan::platform {
namespace {

class OutputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // as the programs do
    ASSERT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    for (int& fd : ends_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  // n bytes from the pipe, or fewer when it ends first.
  std::string Read(std::size_t n) const {
    std::string bytes;
    char block[4096];
    while (bytes.size() < n) {
      const ssize_t got = ::read(ends_[0], block, std::min(sizeof block, n - bytes.size()));
      if (got <= 0) {
        break;
      }
      bytes.append(block, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  static std::string Line(int n) {
    return "line " + std::to_string(n) + std::string(90, '.') + "\n";
  }

  int ends_[2] = {-1, -1};
};

// Far more than the pipe and the queue hold, written while nobody reads: the writer never
// waits, the lines that began while the queue was full are left out whole and counted, and the
// rest arrive whole and in order once the pipe is read. Lines written in pieces count as one.
TEST_F(OutputQueueTest, FullQueueLeavesOutWholeLinesAndCountsThem) {
  constexpr int kLines = 5000;  // 500 KB: the pipe holds 64 KB, the queue 100 KB more
  std::string expected;
  std::uint64_t dropped = 0;
  {
    OutputQueue queue(ends_[1], 100000);
    for (int n = 0; n < kLines; ++n) {
      const std::string line = Line(n);
      const std::uint64_t before = queue.DroppedLines();
      queue.Put(line.data(), 10);  // in two pieces
      queue.Put(line.data() + 10, line.size() - 10);
      if (queue.DroppedLines() == before) {
        expected += line;
      }
    }
    dropped = queue.DroppedLines();
    EXPECT_FALSE(queue.Finish(std::chrono::milliseconds(50)));  // the reader has not read
    std::thread reader([this, &expected] { EXPECT_TRUE(Read(expected.size()) == expected); });
    EXPECT_TRUE(queue.Finish());
    reader.join();
    EXPECT_FALSE(queue.Broken());
  }
  EXPECT_GT(dropped, 3000u);
  EXPECT_LT(dropped, static_cast<std::uint64_t>(kLines - 1000));
}

// After KeepEverything nothing is left out, however much waits; the stream writes through the
// same queue.
TEST_F(OutputQueueTest, KeptLinesAreNeverLeftOut) {
  std::string expected;
  OutputQueue queue(ends_[1], 1000);
  queue.KeepEverything();
  std::FILE* stream = queue.Stream();
  ASSERT_NE(stream, nullptr);
  for (int n = 0; n < 2000; ++n) {
    std::fputs(Line(n).c_str(), stream);
    expected += Line(n);
  }
  std::fflush(stream);
  EXPECT_EQ(queue.DroppedLines(), 0u);
  std::string got;
  std::thread reader([this, &got, &expected] { got = Read(expected.size()); });
  EXPECT_TRUE(queue.Finish());
  reader.join();
  EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
}

// A write end that someone made non-blocking still gets every byte: the writer waits for room.
TEST_F(OutputQueueTest, NonBlockingDescriptorLosesNothing) {
  ASSERT_EQ(::fcntl(ends_[1], F_SETFL, O_NONBLOCK), 0);
  std::string expected;
  OutputQueue queue(ends_[1]);
  for (int n = 0; n < 2000; ++n) {
    queue.Put(Line(n).data(), Line(n).size());
    expected += Line(n);
  }
  std::thread reader([this, &expected] {
    const std::string got = Read(expected.size());
    EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
  });
  EXPECT_TRUE(queue.Finish());
  reader.join();
  EXPECT_FALSE(queue.Broken());
}

// A reader that went away ends the writing: what waits is thrown away, nothing waits for it.
TEST_F(OutputQueueTest, ReaderGoneThrowsTheRestAway) {
  ::close(ends_[0]);
  ends_[0] = -1;
  OutputQueue queue(ends_[1]);
  for (int n = 0; n < 1000; ++n) {
    queue.Put(Line(n).data(), Line(n).size());
  }
  EXPECT_TRUE(queue.Finish());
  EXPECT_TRUE(queue.Broken());
  queue.Put("more\n", 5);
  EXPECT_TRUE(queue.Finish(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace zan::platform
