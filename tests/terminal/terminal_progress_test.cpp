// The upload's progress line of zanflash-cli: in a pipe a fixed bar; in a terminal a line that
// stays short of the terminal's width, whatever the width.
#include <gtest/gtest.h>

#include <string>

#include "terminal/terminal_front_end.h"

namespace zan {
namespace {

// The bar between '[' and ']'.
std::string Bar(const std::string& text) {
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']');
  return open == std::string::npos || close == std::string::npos
             ? std::string()
             : text.substr(open + 1, close - open - 1);
}

TEST(TerminalProgressTest, WithoutAWidthTheBarHasItsFixedSize) {
  const std::string text = TerminalFrontEnd::ProgressText(20000, 40000, 2.0);
  EXPECT_EQ(text, "50% [###############...............] 20000/40000 bytes  10000 B/s  0:02 left");
}

TEST(TerminalProgressTest, TheLineStaysShortOfTheTerminalsLastColumn) {
  struct Case {
    int columns;
    int bar;     // width of the bar
    bool speed;  // whether bytes per second and the time left are shown
  };
  // Around the bar, sized for "100% [" and "] 40000/40000 bytes": 25 characters; then the speed
  // "  10000 B/s  0:02 left" (22).
  const Case cases[] = {
      {200, TerminalFrontEnd::kMaxBarWidth, true},  // wide: the bar stops growing
      {80, 79 - 47, true},                          // the bar takes what is left
      {58, TerminalFrontEnd::kMinBarWidth, true},   // just fits with the shortest bar
      {57, 56 - 25, false},                         // the speed goes before the bar shrinks more
      {40, 39 - 25, false},
      {20, 0, false},  // even the shortest bar does not fit: the line is cut
  };
  for (const Case& c : cases) {
    const std::string text = TerminalFrontEnd::ProgressText(20000, 40000, 2.0, c.columns);
    EXPECT_LE(text.size(), static_cast<std::size_t>(c.columns - 1)) << c.columns << ": " << text;
    EXPECT_EQ(text.find("B/s") != std::string::npos, c.speed) << c.columns << ": " << text;
    if (c.bar != 0) {
      const std::string bar = Bar(text);
      EXPECT_EQ(bar.size(), static_cast<std::size_t>(c.bar)) << c.columns << ": " << text;
      EXPECT_EQ(bar.find('.'), static_cast<std::size_t>(c.bar / 2))
          << "half of the bar is filled: " << text;
    }
  }
  EXPECT_EQ(TerminalFrontEnd::ProgressText(20000, 40000, 2.0, 20).size(), 19u);
}

TEST(TerminalProgressTest, TheBarKeepsItsWidthWhileTheNumbersGrow) {
  const std::string start = TerminalFrontEnd::ProgressText(10, 40000, 0.0, 70);
  const std::string end = TerminalFrontEnd::ProgressText(40000, 40000, 0.0, 70);
  EXPECT_EQ(Bar(start).size(), Bar(end).size()) << start << "\n" << end;
  EXPECT_EQ(Bar(end), std::string(Bar(end).size(), '#'));
}

}  // namespace
}  // namespace zan
