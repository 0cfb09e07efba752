#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace zan::platform {
namespace {

// A pseudo-terminal of a known width is a terminal of that width; a pipe is none, and has none.
TEST(TerminalTest, WidthOfATerminalAndOfAPipe) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 57;
  size.ws_row = 20;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
  std::FILE* terminal = ::fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  EXPECT_TRUE(IsTerminal(terminal));
  EXPECT_EQ(TerminalColumns(terminal), 57);
  size.ws_col = 131;  // a resized window
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(TerminalColumns(terminal), 131);
  std::fclose(terminal);
  ::close(master);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::FILE* pipe = ::fdopen(ends[1], "w");
  ASSERT_NE(pipe, nullptr);
  EXPECT_FALSE(IsTerminal(pipe));
  EXPECT_EQ(TerminalColumns(pipe), 0);
  std::fclose(pipe);
  ::close(ends[0]);
}

}  // namespace
}  // namespace zan::platform
