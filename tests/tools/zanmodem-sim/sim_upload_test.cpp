// The boot loader's Intel HEX programming, the saved images, the transcript and the unplug.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "tests/tools/zanmodem-sim/sim_harness.h"

namespace zan::simtest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Upper limit for one answer. It exceeds the longest delay set here (a 600 ms receive time-out, a
// 700 ms verdict delay), so a run fails on a wrong answer and not on a slow one.
constexpr milliseconds kAnswerWait{3000};

const char kSuccess[] = "Program was successful";
const char kRxTimeout[] = "No RX data timeout";

// Replaces the hex digit at index by another one.
void ChangeDigit(std::string& text, std::size_t index) {
  // Yields a different character whatever was there: '0' becomes '1', anything else, such as 'A',
  // becomes '0'. The result is still a hex digit, so the record stays well formed and only its
  // checksum stops matching. index must lie inside text.
  text[index] = text[index] == '0' ? '1' : '0';
}

class SimUploadTest : public ::testing::Test {
 protected:
  // The folder must exist before SavedImages() lists it, as directory_iterator throws on a missing
  // one.
  void SetUp() override { std::filesystem::create_directory(images_); }

  // Adds the fixture's own paths to the test's options, so each run saves and logs where
  // SavedImages() and the transcript checks look. The caller owns the process. EXPECT is used
  // because ASSERT needs a function returning void.
  std::unique_ptr<SimProcess> Start(std::vector<std::string> options) {
    options.insert(options.end(), {"--image-dir", images_, "--transcript", transcript_});
    auto sim = std::make_unique<SimProcess>(link_, options);
    EXPECT_TRUE(sim->ready()) << "the simulator did not create its link";
    return sim;
  }

  // Takes the modem into programming: boot loader, then "AT{A}".
  void EnterProgramming(Port& port) {
    ASSERT_TRUE(port.Write("ATGBOOT5\r"));
    // Searched for and not compared whole, because without --no-echo the typed command comes back
    // in front of the answer.
    ASSERT_NE(port.ReadUntil("Boot>", kAnswerWait).find("Boot>"), std::string::npos);
    ASSERT_TRUE(port.Write("AT{A}\r"));
    // Reading up to this line also clears it from the port, so the next read begins with the
    // verdict and can be compared exactly.
    ASSERT_NE(port.ReadUntil("Prog HEX\r\n", kAnswerWait).find("\r\nProg HEX\r\n"),
              std::string::npos);
  }

  std::vector<std::string> SavedImages() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(images_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order. The numbers are padded with zeros, so sorting by
    // name puts image-002.hex before image-003.hex and the highest number last.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay the first member: the three paths below are built from it, and members are
  // initialised in the order of declaration.
  TempDir dir_;
  std::string link_ = dir_ / "COM1";
  std::string images_ = dir_ / "images";
  std::string transcript_ = dir_ / "transcript.txt";
};

TEST_F(SimUploadTest, GoodImageIsProgrammedSavedAndStartsTheCode) {
  // Starting with no modem code means that ATGM can succeed below only because the upload supplied
  // it.
  auto sim = Start({"--code", "missing"});
  const std::string image = MakeHexImage(20000);
  {
    Port port(link_);
    EnterProgramming(port);
    ASSERT_TRUE(port.Write(image));
    // Echo is on in this run, yet the comparison is exact: the bytes of an image must not be
    // echoed, only the verdict and the prompt may arrive.
    EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait), std::string("\r\n") + kSuccess + "\r\nBoot>");
    // The image made the code good: the boot loader starts it, and the modem answers.
    EXPECT_TRUE(port.Write("ATGM\r"));
    EXPECT_NE(port.ReadUntil("Code\r\n", kAnswerWait).find("Starting Modem Code"),
              std::string::npos);
    EXPECT_TRUE(port.Write("AT\r"));
    EXPECT_NE(port.ReadUntil("OK\r\n", kAnswerWait).find("OK"), std::string::npos);
  }
  // The saved image and the transcript are read only after the process has ended, when nothing
  // more can be written to them.
  EXPECT_EQ(sim->Stop(), 0);
  // symlink_status looks at the link itself. A plain exists(link_) follows it and would also be
  // false for a link left behind whose device has gone.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_)));

  ASSERT_EQ(SavedImages(), std::vector<std::string>{"image-001.hex"});
  // Compared inside EXPECT_TRUE so that a mismatch does not print two whole images.
  EXPECT_TRUE(ReadFile(images_ + "/image-001.hex") == image) << "saved image differs";

  // The transcript: every command with its time, then the upload's summary.
  const std::vector<std::string> lines = ReadLines(transcript_);
  const std::regex format(R"((\d+) (command|boot|upload) (.*))");
  std::vector<std::string> events;
  // Below any real time, so a first line at 0 ms passes. Equal times on neighbouring lines are
  // allowed, going backwards is not.
  long long last_ms = -1;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, format)) << line;
    const long long ms = std::stoll(m[1]);
    EXPECT_GE(ms, last_ms) << line;
    last_ms = ms;
    events.push_back(m[2].str() + " " + m[3].str());
  }
  // A colon occurs only at the start of a record, so this count includes the end record.
  const std::size_t records = std::count(image.begin(), image.end(), ':');
  // The first word tells who took the line: "command" for the running modem code, "boot" for the
  // boot loader. ATGBOOT5 is therefore still a command, ATGM is a boot line, and the AT after it
  // is a command again.
  const std::vector<std::string> expected = {
      "command ATGBOOT5",
      "boot AT{A}",
      "upload bytes=" + std::to_string(image.size()) + " records=" + std::to_string(records) +
          " check=good verdict=success image=" + images_ + "/image-001.hex",
      "boot ATGM",
      "command AT",
  };
  EXPECT_EQ(events, expected);
}

TEST_F(SimUploadTest, DamagedImagesFail) {
  const std::string good = MakeHexImage(3000);
  std::string bad_checksum = good;
  // The character before a line end is the last checksum digit, so the data stays intact and only
  // the sum is wrong.
  ChangeDigit(bad_checksum, good.find("\r\n", 400) - 1);  // one record's checksum
  std::string bad_digit = good;
  // Behind the colon come eight digits of length, address and type, so data starts at offset 9 and
  // offset 12 is the second digit of the second data byte.
  bad_digit[good.find(':', 200) + 12] = 'G';
  // Cuts at the last colon, keeping the line end before it. Every remaining record is good, so
  // only silence on the line can reveal the fault.
  const std::string no_end = good.substr(0, good.rfind(':'));
  struct Case {
    const char* name;
    std::string text;
    const char* check;
    bool waits_for_gap;  // the verdict comes only after the receive time-out
  };
  // find(':', 500) is the start of a record, so text inserted there falls between two records, and
  // text inserted at + 5 falls among the address digits.
  const Case cases[] = {
      {"bad checksum", bad_checksum, "bad-record", false},
      {"not a hex digit", bad_digit, "bad-record", false},
      {"garbage between records",
       good.substr(0, good.find(':', 500)) + "x" + good.substr(good.find(':', 500)), "bad-record",
       false},
      {"missing end record", no_end, "no-end-record", true},
      {"blank inside a record",
       good.substr(0, good.find(':', 500) + 5) + " " + good.substr(good.find(':', 500) + 5),
       "bad-record", false},
      {"blanks in front of a record",
       good.substr(0, good.find(':', 500)) + " " + good.substr(good.find(':', 500)), "bad-record",
       false},
      {"a carriage return without line feed",
       good.substr(0, good.find(':', 500) - 1) + "\r" + good.substr(good.find(':', 500)),
       "bad-record", false},
      {"Ctrl-Z before the end record",
       good.substr(0, good.find(':', 500)) + "\x1A" + good.substr(good.find(':', 500)),
       "bad-record", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The code starts out good, so the "Corrupt" answer below must come from the failed upload.
    auto sim = Start({"--rx-timeout-ms", "600", "--code", "ok", "--no-echo"});
    {
      Port port(link_);
      EnterProgramming(port);
      ASSERT_TRUE(port.Write(c.text));
      const auto sent = Clock::now();
      EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait),
                std::string("\r\n") + kRxTimeout + "\r\nBoot>");
      const auto elapsed = Clock::now() - sent;
      if (c.waits_for_gap) {
        EXPECT_GE(elapsed, milliseconds(600));
        EXPECT_LT(elapsed, milliseconds(2500));
      } else {
        // Below the 600 ms receive time-out: a bad record must bring the verdict at once, though
        // its text is the same as after a real time-out.
        EXPECT_LT(elapsed, milliseconds(500));
      }
      // A failed programming leaves the code damaged.
      EXPECT_TRUE(port.Write("ATGM\r"));
      EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait), "\r\nCorrupt\r\nBoot>");
    }
    EXPECT_EQ(sim->Stop(), 0);
    // Without this flag a transcript with no upload line would pass, as the checks in the loop
    // would never run.
    bool summarised = false;
    for (const std::string& line : ReadLines(transcript_)) {
      if (line.find(" upload ") != std::string::npos) {
        summarised = true;
        // The blanks on both sides stop a partial match, such as 300 within 3000. The count covers
        // the whole text, including what follows the damage. Every upload line must fit the
        // current case, so each run has to begin the transcript anew.
        EXPECT_NE(line.find(" bytes=" + std::to_string(c.text.size()) + " "), std::string::npos)
            << line;
        EXPECT_NE(line.find(std::string(" check=") + c.check + " verdict=rx-timeout"),
                  std::string::npos)
            << line;
      }
    }
    EXPECT_TRUE(summarised);
    // Saved as it arrived, damage and all.
    const std::vector<std::string> saved = SavedImages();
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(ReadFile(images_ + "/" + saved.back()) == c.text);
    // Empties the folder so that saved.back() in the next case is that case's image.
    std::filesystem::remove_all(images_);
    std::filesystem::create_directory(images_);
  }
}

// What the boot loader passes over (blank lines, blanks at a line's end, bare LF line ends, blank
// lines and a Ctrl-Z behind the end record) costs nothing: the image is programmed, saved as it
// was sent, and the code starts.
TEST_F(SimUploadTest, LinesTheBootLoaderSkipsAreNoDamage) {
  const std::string good = MakeHexImage(3000);
  const std::size_t middle = good.find(':', 500);
  std::string bare_line_feeds = good;
  bare_line_feeds.erase(std::remove(bare_line_feeds.begin(), bare_line_feeds.end(), '\r'),
                        bare_line_feeds.end());
  std::string trailing_blanks = good;
  // The three inserted characters push the line end from at to at + 3, so the search resumes at at
  // + 5, just behind it. With a line end at 45, it moves to 48 and the search goes on from 50.
  // Resuming at at + 1 would find the same line end forever.
  for (std::size_t at = trailing_blanks.find("\r\n"); at != std::string::npos;
       at = trailing_blanks.find("\r\n", at + 5)) {
    trailing_blanks.insert(at, " \t ");
  }
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"blank lines between records",
       "\r\n" + good.substr(0, middle) + "\r\n \t\r\n\n" + good.substr(middle)},
      {"spaces and tabs at every line's end", trailing_blanks},
      {"bare LF line ends", bare_line_feeds},
      {"blank lines after the end record", good + "\r\n\r\n"},
      {"a Ctrl-Z after the end record", good + "\x1A"},
      {"a Ctrl-Z behind the end record on its line", good.substr(0, good.size() - 2) + "\x1A\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = Start({"--code", "missing", "--no-echo"});
    {
      Port port(link_);
      EnterProgramming(port);
      ASSERT_TRUE(port.Write(c.text));
      EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait), std::string("\r\n") + kSuccess + "\r\nBoot>");
      EXPECT_TRUE(port.Write("ATGM\r"));
      EXPECT_NE(port.ReadUntil("Code\r\n", kAnswerWait).find("Starting Modem Code"),
                std::string::npos);
    }
    EXPECT_EQ(sim->Stop(), 0);
    const std::vector<std::string> saved = SavedImages();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(ReadFile(images_ + "/" + saved.back()) == c.text) << "saved image differs";
    std::filesystem::remove_all(images_);
    std::filesystem::create_directory(images_);
  }
}

TEST_F(SimUploadTest, ForcedVerdicts) {
  // Damaged on purpose for the "success" case, while the other two cases send good images: each
  // forced verdict contradicts what the image itself would earn.
  std::string damaged = MakeHexImage(2000);
  ChangeDigit(damaged, damaged.find("\r\n", 300) - 1);
  struct Case {
    const char* verdict;
    std::string text;
    const char* answer;  // "" for silence
  };
  const Case cases[] = {
      {"success", damaged, kSuccess},
      {"rx-timeout", MakeHexImage(2000), kRxTimeout},
      {"silent", MakeHexImage(2000), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    auto sim = Start({"--verdict", c.verdict, "--no-echo"});
    Port port(link_);
    EnterProgramming(port);
    ASSERT_TRUE(port.Write(c.text));
    // The silent case waits out this whole second, and the empty result shows that not even a
    // prompt was sent.
    const std::string answer = port.ReadUntil("Boot>", milliseconds(1000));
    if (*c.answer != '\0') {
      EXPECT_EQ(answer, std::string("\r\n") + c.answer + "\r\nBoot>");
    } else {
      EXPECT_EQ(answer, "");
      // Back at the boot loader's prompt all the same.
      EXPECT_TRUE(port.Write("AT\r"));
      EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait), "\r\nBoot>");
    }
  }
}

TEST_F(SimUploadTest, LateVerdict) {
  auto sim = Start({"--answer-delay-ms", "verdict=700", "--no-echo"});
  Port port(link_);
  EnterProgramming(port);
  ASSERT_TRUE(port.Write(MakeHexImage(2000)));
  const auto sent = Clock::now();
  EXPECT_EQ(port.ReadFor(milliseconds(400)), "");
  EXPECT_EQ(port.ReadUntil("Boot>", kAnswerWait), std::string("\r\n") + kSuccess + "\r\nBoot>");
  // Less than the 700 ms set, because the simulator may have the last byte, and start its delay,
  // before Write returns and the clock is read.
  EXPECT_GE(Clock::now() - sent, milliseconds(650));
}

TEST_F(SimUploadTest, UnplugAfterBytesMakesTheDeviceDisappear) {
  // The count covers everything sent, commands too: 3 + 9 + 6 = 18 bytes before the image, which
  // leaves 12 of its bytes to arrive.
  auto sim = Start({"--unplug-after", "30"});
  const std::string image = MakeHexImage(2000);
  Port port(link_);
  ASSERT_TRUE(port.Write("AT\r"));
  EXPECT_EQ(port.ReadUntil("OK\r\n", kAnswerWait), "AT\r\r\nOK\r\n");
  ASSERT_TRUE(port.Write("ATGBOOT5\r"));  // 12 bytes so far
  port.ReadUntil("Boot>", kAnswerWait);
  ASSERT_TRUE(port.Write("AT{A}\r"));  // 18
  port.ReadUntil("Prog HEX\r\n", kAnswerWait);
  port.Write(image);  // may fail once the device has gone
  EXPECT_TRUE(port.WaitHangup(milliseconds(3000)));
  // The process must end by itself with status 0; nothing here stops it.
  EXPECT_EQ(sim->WaitExit(milliseconds(3000)), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_)));
  const std::vector<std::string> lines = ReadLines(transcript_);
  // Guards the size() - 2 index below, which would wrap round with fewer lines. The upload's
  // summary comes next to last, the unplug line last.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("upload bytes=12 "), std::string::npos)
      << lines[lines.size() - 2];
  EXPECT_NE(lines[lines.size() - 2].find("verdict=unplugged"), std::string::npos);
  EXPECT_NE(lines.back().find("unplugged bytes=30"), std::string::npos) << lines.back();
  const std::vector<std::string> saved = SavedImages();
  ASSERT_EQ(saved.size(), 1u);
  // The part that arrived is saved too, cut off in the middle of a record.
  EXPECT_EQ(ReadFile(images_ + "/" + saved[0]), image.substr(0, 12));
}

TEST_F(SimUploadTest, SharedImageFolderNeverOverwrites) {
  { std::ofstream(images_ + "/image-001.hex") << "earlier"; }
  auto sim = Start({"--no-echo"});
  const std::string image = MakeHexImage(1000);
  Port port(link_);
  for (int i = 0; i < 2; ++i) {
    EnterProgramming(port);
    ASSERT_TRUE(port.Write(image));
    EXPECT_NE(port.ReadUntil("Boot>", kAnswerWait).find(kSuccess), std::string::npos);
    // Back to the modem code, because EnterProgramming begins the second round with ATGBOOT5.
    ASSERT_TRUE(port.Write("ATGM\r"));
    port.ReadUntil("Code\r\n", kAnswerWait);
  }
  // The file placed beforehand holds number 1, so the two uploads of one run take 2 and 3.
  EXPECT_EQ(SavedImages(),
            (std::vector<std::string>{"image-001.hex", "image-002.hex", "image-003.hex"}));
  EXPECT_EQ(ReadFile(images_ + "/image-001.hex"), "earlier");
  EXPECT_TRUE(ReadFile(images_ + "/image-003.hex") == image);
}

}  // namespace
}  // namespace zan::simtest
