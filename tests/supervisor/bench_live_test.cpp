// The bench's live block: what it shows while the devices fit and past the terminal's height,
// and the bytes of each frame replayed on a small terminal of the test's own.
#include "supervisor/bench_live.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "payload/catalogue.h"
#include "payload/own_texts.h"
#include "tests/support/vt_screen.h"

namespace zan {
namespace {

// The percentage is cut down, not rounded: 0.035 becomes 3%. The text is what the line shows,
// while the fraction is what the slowest are sorted by.
LiveDevice Running(const std::string& row, double done) {
  return {row, std::to_string(static_cast<int>(done * 100)) + "%", BenchOutcome::kRunning, true,
          done};
}
// Has the same outcome as a device that uploads; the false flag alone makes it count as starting.
LiveDevice Starting(const std::string& row) {
  return {row, "Device present on COM1.", BenchOutcome::kRunning, false, 0.0};
}
LiveDevice Ended(const std::string& row, BenchOutcome outcome) {
  return {row, "ended", outcome, false, 0.0};
}

TEST(LiveLines, OneLinePerDeviceWhileTheyFit) {
  const std::vector<LiveDevice> devices{Running("COM1", 0.5), Starting("ttyUSB10"),
                                        Ended("COM3", BenchOutcome::kFlashed)};
  // Three devices fit a height of 3, so there is no count line and ended devices stay listed.
  // Names are padded to the longest, ttyUSB10, plus two spaces, so the texts begin in column 10.
  EXPECT_EQ(LiveLines(devices, 3),
            (std::vector<std::string>{"COM1      50%", "ttyUSB10  Device present on COM1.",
                                      "COM3      ended"}));
}

TEST(LiveLines, PastTheHeightCountsAndTheSlowest) {
  // Eight devices for a height of 7, one too many. The two equal fractions, c and f, test the
  // order of ties, and the ended ones, b, d and g, must appear in the counts but not in the lines.
  std::vector<LiveDevice> devices{Running("a", 0.9),
                                  Ended("b", BenchOutcome::kFlashed),
                                  Running("c", 0.2),
                                  Ended("d", BenchOutcome::kError),
                                  Starting("e"),
                                  Running("f", 0.2),
                                  Ended("g", BenchOutcome::kUpToDate),
                                  Running("h", 0.6)};
  // Those not uploading first, then the least sent; ties in the bench's order.
  EXPECT_EQ(LiveLines(devices, 7),
            (std::vector<std::string>{"1 starting, 4 uploading, 2 done, 1 failed",
                                      "e  Device present on COM1.", "c  20%", "f  20%", "h  60%",
                                      "a  90%"}));
  // As many as fit under the count line.
  EXPECT_EQ(LiveLines(devices, 3),
            (std::vector<std::string>{"1 starting, 4 uploading, 2 done, 1 failed",
                                      "e  Device present on COM1.", "c  20%"}));
  // Never more than kLiveSlowest, however tall the terminal.
  std::vector<LiveDevice> many;
  many.reserve(200);
  // The fractions rise by 0.005 with the index, so d0 is the slowest and the expected order is
  // that of the list.
  for (int i = 0; i < 200; ++i) {
    many.push_back(Running("d" + std::to_string(i), i / 200.0));
  }
  // A height of 100 is still less than 200 devices, so the short form applies although many more
  // lines would fit.
  const std::vector<std::string> lines = LiveLines(many, 100);
  // The count line comes on top of the kLiveSlowest devices.
  ASSERT_EQ(lines.size(), kLiveSlowest + 1);
  EXPECT_EQ(lines[0], "200 uploading");
  EXPECT_EQ(lines[1], "d0  0%");
  // The eighth slowest has sent 7 / 200 = 0.035, shown as 3%.
  EXPECT_EQ(lines.back(), "d7  3%");
}

TEST(LiveCounts, EveryOutcomeHasItsWordAndNoneCountsZero) {
  // The words come in a fixed order, not in that of the devices: in the last case the uploading
  // one is listed last but counted first. Failed and error share one word, as do flashed and up to
  // date, and no devices give an empty text.
  const struct {
    std::vector<LiveDevice> devices;
    std::string counts;
  } kCases[] = {
      {{}, ""},
      {{Starting("a"), Starting("b")}, "2 starting"},
      {{Ended("a", BenchOutcome::kFlashed), Ended("b", BenchOutcome::kUpToDate)}, "2 done"},
      {{Ended("a", BenchOutcome::kFailed), Ended("b", BenchOutcome::kError),
        Ended("c", BenchOutcome::kNoModem), Ended("d", BenchOutcome::kIncompatible),
        Ended("e", BenchOutcome::kStopped), Running("f", 0.1)},
       "1 uploading, 2 failed, 1 no modem, 1 incompatible, 1 stopped"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LiveCounts(c.devices), c.counts);
  }
}

// The count line speaks the bench's language, as the table under it does.
TEST(LiveCounts, TheCountLineIsInTheRelease_sLanguage) {
  // At least one device for every word, so each translation is checked in full; flashed and up to
  // date together make the 2 done.
  const std::vector<LiveDevice> devices{Starting("a"),
                                        Running("b", 0.5),
                                        Ended("c", BenchOutcome::kFlashed),
                                        Ended("d", BenchOutcome::kFailed),
                                        Ended("e", BenchOutcome::kNoModem),
                                        Ended("f", BenchOutcome::kIncompatible),
                                        Ended("g", BenchOutcome::kStopped),
                                        Ended("h", BenchOutcome::kUpToDate)};
  const struct {
    int language;
    const char* counts;
  } kCases[] = {
      {1, "1 starting, 1 uploading, 2 done, 1 failed, 1 no modem, 1 incompatible, 1 stopped"},
      {2,
       "1 beim Start, 1 bei der Übertragung, 2 fertig, 1 fehlgeschlagen, 1 ohne Modem, "
       "1 inkompatibel, 1 abgebrochen"},
      {3,
       "1 au démarrage, 1 en cours d'envoi, 2 terminés, 1 en échec, 1 sans modem, "
       "1 incompatibles, 1 arrêtés"},
      {4,
       "1 in avvio, 1 in caricamento, 2 completati, 1 falliti, 1 senza modem, 1 incompatibili, "
       "1 interrotti"},
      {5,
       "1 iniciando, 1 enviando, 2 terminados, 1 fallidos, 1 sin modem, 1 incompatibles, "
       "1 detenidos"},
  };
  for (const auto& c : kCases) {
    // The language is a setting of the whole process: LiveCounts takes no language argument and
    // reads what was set here.
    UseReleaseLanguage(c.language);
    EXPECT_EQ(LiveCounts(devices), c.counts) << LanguageCode(c.language);
    // Past the terminal's height the count line heads the block.
    EXPECT_EQ(LiveLines(devices, 3).front(), c.counts);
  }
  // Without this the last language of the loop, 5, would stay set for the tests that run later in
  // this process and expect English.
  ForgetReleaseLanguage();
}

// Frames of a block that grows, shrinks and has lines written above it: after each frame the
// terminal holds exactly the lines written above so far and then the block, and nothing stale
// in its scrollback.
TEST(LiveBlock, TheTerminalHoldsTheLinesAboveThenTheBlockAndNothingElse) {
  // Ten rows of 40 columns, small enough that the frames below push lines off the top and one line
  // wraps.
  test::VtScreen screen(10, 40);
  LiveBlock block;
  // Every line written above the block so far, in order, across all frames.
  std::vector<std::string> written;
  // The order matters, as each frame is drawn over the one before. The block grows from 2 to 6
  // lines, shrinks, gets nine lines above it at once on a ten-row screen, vanishes and comes back.
  const struct {
    std::vector<std::string> above;
    std::vector<std::string> lines;
  } kFrames[] = {
      {{}, {"COM1  starting", "COM2  starting"}},
      {{}, {"COM1  10%", "COM2  starting"}},
      {{}, {"COM1  10%", "COM2  starting", "COM3  starting"}},
      {{"COM2: Device present on COM1.", "COM1: Programming FLASHROM on COM1."},
       {"COM1  20%", "COM2  5%", "COM3  starting"}},
      {{}, {"COM1  20%", "COM2  6%", "COM3  starting"}},
      {{}, {"COM1  20%", "COM2  6%", "COM3  starting", "COM4  x", "COM5  y", "COM6  z"}},
      {{"a line far longer than the terminal is wide, which wraps on it"},
       {"COM1  30%", "COM2  7%", "COM3  starting", "COM4  x", "COM5  y", "COM6  z"}},
      {{}, {"3 uploading, 3 done", "COM2  8%"}},
      {{}, {"3 uploading, 3 done", "COM2  9%", "COM1  40%", "COM3  1%"}},
      {{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}, {"6 done"}},
      {{}, {}},
      {{}, {"back"}},
  };
  for (const auto& frame : kFrames) {
    // The width given to Draw must be that of the screen; the block relies on it to know where its
    // lines end.
    screen.Feed(block.Draw(frame.above, frame.lines, 40));
    written.insert(written.end(), frame.above.begin(), frame.above.end());
    std::vector<std::string> want;
    for (const std::string& line : written) {
      // A line wider than the terminal takes two of its lines.
      want.push_back(line.substr(0, 40));
      // Two rows are enough for the longest line here: its 62 characters split into 40 and 22.
      if (line.size() > 40) {
        want.push_back(line.substr(40));
      }
    }
    want.insert(want.end(), frame.lines.begin(), frame.lines.end());
    EXPECT_EQ(screen.Lines(), want) << "after the frame of " << frame.lines.size() << " lines";
    // The cursor rests at the start of a row, from where the next frame finds its way back to the
    // top of the block.
    EXPECT_EQ(screen.CursorColumn(), 0u);
    // Also holds for the empty frame, after which the height is 0 and the next frame starts
    // afresh.
    EXPECT_EQ(block.Height(), frame.lines.size());
  }
  screen.Feed(block.Clear());
  // One row more than the lines written, because the long one takes two: 12 lines fill 13 rows.
  EXPECT_EQ(screen.Lines().size(), written.size() + 1) << "only the lines above are left";
  EXPECT_EQ(screen.Unknown(), "");
}

TEST(LiveBlock, OnlyTheLinesThatChangedAreWritten) {
  LiveBlock block;
  std::vector<std::string> lines;
  lines.reserve(20);
  for (int i = 0; i < 20; ++i) {
    lines.push_back("ttyUSB" + std::to_string(i) + "  42%  183000/438049 bytes  11520 B/s");
  }
  // The first frame has nothing to compare with and writes all 20 lines; lines[0] is among the
  // shortest, so 20 times its size is a lower bound.
  const std::string first = block.Draw({}, lines, 80);
  EXPECT_GT(first.size(), 20 * lines[0].size());
  EXPECT_EQ(block.Draw({}, lines, 80), "") << "nothing changed, nothing written";

  lines[7] = "ttyUSB7  43%  188000/438049 bytes  11520 B/s";
  const std::string one = block.Draw({}, lines, 80);
  EXPECT_NE(one.find(lines[7]), std::string::npos);
  // The 16 bytes leave room for moving up to the line, clearing and moving back, but not for a
  // second line.
  EXPECT_LT(one.size(), lines[7].size() + 16) << "one line and the moves around it";

  // Two lines that are not neighbours, each shorter than the text it replaces, so the old tail has
  // to go too. The bound again allows 16 bytes per line.
  lines[2] = "ttyUSB2  flashed";
  lines[15] = "ttyUSB15  flashed";
  const std::string two = block.Draw({}, lines, 80);
  EXPECT_LT(two.size(), lines[2].size() + lines[15].size() + 32);

  // The sizes above say nothing of what is shown, so a second block draws over 20 old lines on a
  // screen with room for them all, and the result must be the new lines alone.
  test::VtScreen screen(24, 80);
  LiveBlock replay;
  screen.Feed(replay.Draw({}, std::vector<std::string>(20, "old"), 80));
  screen.Feed(replay.Draw({}, lines, 80));
  EXPECT_EQ(screen.Lines(), lines);
}

TEST(LiveBlock, LinesAreCutShortOfTheTerminalsWidth) {
  LiveBlock block;
  test::VtScreen screen(5, 10);
  // Eleven characters, five of them two bytes long: nine are shown.
  screen.Feed(block.Draw({}, {"\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA9t\xC3\xA9s!"}, 10));
  // The cut counts characters, not bytes: nine bytes would end after the third letter group's
  // leading space. One column of the ten stays free, so the line cannot wrap.
  EXPECT_EQ(screen.Lines(),
            std::vector<std::string>{"\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA9t\xC3\xA9"});
  // One row below the single line; a wrapped line would have put the cursor further down and upset
  // the block's count of its rows.
  EXPECT_EQ(screen.CursorRow(), 1u);
}

}  // namespace
}  // namespace zan
