#include "payload/release.h"

#include <sys/stat.h>

#include "payload/terminal_text.h"
#include "tests/payload/payload_fixture.h"

namespace zan::testing {
namespace {

using ReleaseTest = PayloadTest;

TTrailerConfig Product(const std::string& ati3) {
  TTrailerConfig config;
  config.ATI3Response = ati3;
  config.Countries[0] = true;
  return config;
}

std::string TrailerOnly(std::int32_t boot, std::int32_t main, const std::string& ati3) {
  TTrailerConfig config = Product(ati3);
  config.BootLength = boot;
  config.MainLength = main;
  const TrailerBytes trailer = EncodeTrailer(config);
  return std::string(reinterpret_cast<const char*>(trailer.data()), trailer.size());
}

std::string HexText() {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += ":0400000001020304F2\r\n";
  }
  return text + ":00000001FF\r\n";
}

TEST_F(ReleaseTest, TellsAReleaseFromWhatIsNone) {
  const std::string member(5000, 'm');
  const std::string release = ProgramBytes(300, SoundPiece(), "", member, Product("ZAN 56K q3"));
  std::string overflow = TrailerOnly(0, 0, "ZAN 56K q3");
  overflow[7] = static_cast<char>(0x80);  // MainLength 2^31 and more
  const struct {
    const char* name;
    std::string bytes;
    std::string reason;  // the start of the answer; empty: a release
  } cases[] = {
      {"release", release, ""},
      {"bare sound and trailer, nothing in front", SoundPiece() + TrailerOnly(0, 0, "Q"), ""},
      {"empty", "", "it is too short"},
      {"shorter than a trailer", std::string(192, 'x'), "it is too short"},
      {"Intel HEX text", HexText(), "its configuration names"},
      {"member one byte longer than the file",
       ProgramBytes(0, SoundPiece(), "", member, Product("Q")).substr(1),
       "its configuration names"},
      {"no product", ProgramBytes(10, SoundPiece(), "", member, Product("")),
       "its configuration names no product"},
      {"length of 2^31", RandomBytes(40000, 3) + overflow, "its configuration names a member"},
  };
  for (const auto& c : cases) {
    WriteFile(cwd_ / "file", c.bytes);
    const std::string why = WhyNotARelease((cwd_ / "file").string());
    if (c.reason.empty()) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_EQ(why.rfind(c.reason, 0), 0U) << c.name << ": " << why;
    }
  }
}

TEST_F(ReleaseTest, WhatIsNoRegularFileIsNeverRead) {
  ASSERT_EQ(::mkfifo((cwd_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(WhyNotARelease((cwd_ / "fifo").string()), "it is not a regular file");
  EXPECT_EQ(WhyNotARelease(cwd_.string()), "it is a folder");
  EXPECT_EQ(WhyNotARelease("/dev/null"), "it is not a regular file");
  EXPECT_EQ(WhyNotARelease((cwd_ / "missing").string()), "No such file or directory");
  EXPECT_THROW(platform::File::OpenRead((cwd_ / "fifo").string()), platform::FileError);
}

// The trailer is the file's last 193 bytes, read where they are whatever the file position;
// a file shorter than that has none.
TEST_F(ReleaseTest, TrailerBytesAreTheLast193) {
  const std::string trailer = TrailerOnly(7, 9, "ZAN 56K q3");
  for (const std::string& front : {std::string(), RandomBytes(70000, 5)}) {
    WriteFile(cwd_ / "file", front + trailer);
    platform::File file = platform::File::OpenRead((cwd_ / "file").string());
    file.Seek(3, platform::Whence::kBegin);
    const std::optional<TrailerBytes> bytes = ReadTrailerBytes(file);
    ASSERT_TRUE(bytes.has_value()) << front.size();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), trailer);
    EXPECT_EQ(file.Position(), 3);
  }
  WriteFile(cwd_ / "short", trailer.substr(1));
  platform::File short_file = platform::File::OpenRead((cwd_ / "short").string());
  EXPECT_EQ(ReadTrailerBytes(short_file), std::nullopt);
}

TEST(TerminalText, ControlBytesAreEscaped) {
  EXPECT_EQ(EscapeControlBytes("plain text, Zurücksetzen"), "plain text, Zurücksetzen");
  EXPECT_EQ(EscapeControlBytes(std::string("\x1b[2J\x7f\t\n\0z", 9)),
            "\\x1b[2J\\x7f\\x09\\x0a\\x00z");
}

}  // namespace
}  // namespace zan::testing
