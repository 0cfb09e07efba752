#include "payload/release.h"

#include <sys/stat.h>

#include "payload/temp_files.h"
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

// At 643 bytes this is long enough to be taken for a file with a trailer. Its last 193 bytes start
// with "01020304", so MainLength would be read from "0304" as 0x34303330, far more than the file
// holds.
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
  // The case cut by substr(1) has no prefix, so sound, member and trailer need 27958 + 5000 + 193
  // = 33151 bytes and only 33150 are there.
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
  // A blocking open of a FIFO for reading waits for a writer, so a regression here would hang the
  // test rather than fail it.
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

// The copy holds what a run reads, from the sound's first byte to the end: the program in
// front is left out. A file that is no release is copied whole, so that the copy tells the
// same story about it.
TEST_F(ReleaseTest, SealedReleaseHoldsTheBytesARunReads) {
  const std::string boot = RandomBytes(3000, 1);
  const std::string main = RandomBytes(9000, 2);
  const std::string release = ProgramBytes(70000, SoundPiece(), boot, main, Product("ZAN 56K q3"));
  const std::string payload = release.substr(70000);
  std::string overflow = TrailerOnly(0, 0, "ZAN 56K q3");
  overflow[7] = static_cast<char>(0x80);
  const std::string overflowing = RandomBytes(40000, 3) + overflow;
  const struct {
    const char* name;
    std::string bytes;
    std::string copy;
  } cases[] = {
      {"release", release, payload},
      {"release with nothing in front", payload, payload},
      {"members longer than the file", release.substr(70000 + 1), release.substr(70000 + 1)},
      {"shorter than a trailer", "short", "short"},
      {"length of 2^31", overflowing, overflowing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(cwd_ / "file", c.bytes);
    platform::File file = platform::File::OpenRead((cwd_ / "file").string());
    platform::File copy = SealedRelease(file);
    EXPECT_TRUE(copy.IsSealed());
    std::string held(c.copy.size() + 1, '\0');
    held.resize(copy.ReadAt(held.data(), held.size(), 0));
    EXPECT_TRUE(held == c.copy) << held.size() << " bytes";
    EXPECT_EQ(WhyNotARelease(copy), WhyNotARelease(file));

    // The copy taken again is the same copy, not a copy of it.
    const platform::File::Identity identity = copy.FileIdentity();
    EXPECT_EQ(SealedRelease(copy).FileIdentity(), identity);
  }
}

// Once taken, the release is never read from disk again: a release written over in place with
// another one, with the other's trailer and members, still gives the first one's configuration,
// member and sound, Start Over (the trailer read again) included.
TEST_F(ReleaseTest, ReleaseTakenAtStartUpIsTheOneTheRunUses) {
  const std::string first_main = RandomBytes(20000, 21);
  TTrailerConfig other_config = Product("OTHER PRODUCT");
  other_config.Countries[3] = true;
  const std::string first = ProgramBytes(500, SoundPiece(), "", first_main, Product("ZAN 56K q3"));
  const std::string other =
      ProgramBytes(800, SoundPiece(), "", RandomBytes(30000, 22), other_config);
  const std::filesystem::path path = cwd_ / "release";
  WriteFile(path, first);
  ReadCommandLine({path.string(), {}}, config_);
  ASSERT_EQ(WhyNotARelease(TakeRelease(path.string())), "");

  WriteFile(path, other);  // in place: the same file, other bytes
  ASSERT_EQ(ReadFile(path), other);
  for (int start_up = 0; start_up < 2; ++start_up) {
    ASSERT_TRUE(ReadTrailer(config_));
    ParseTrailer(config_);
    ApplyConfig(config_);
    EXPECT_EQ(config_.Published.ATI3Response, "ZAN 56K q3");
    EXPECT_EQ(config_.Published.MainLength, 20000);
  }
  MemberFiles files;
  ASSERT_TRUE(ExtractMember(MemberKind::kMain, files, config_, [](const std::string&) {}));
  EXPECT_TRUE(ReadFile(Run() / "~1~Z~6~1.$$$") == first_main);
  ExtractSound(config_, [](const std::string&) {});
  EXPECT_TRUE(ReadFile(Run() / kSoundFileName) == first.substr(500, kSoundSize));

  // A release named anew is taken anew.
  WriteFile(cwd_ / "second", other);
  ReadCommandLine({(cwd_ / "second").string(), {}}, config_);
  ASSERT_TRUE(ReadTrailer(config_));
  ParseTrailer(config_);
  EXPECT_EQ(config_.TrailerConfig.ATI3Response, "OTHER PRODUCT");
}

TEST(TerminalText, ControlBytesAreEscaped) {
  EXPECT_EQ(EscapeControlBytes("plain text, Zurücksetzen"), "plain text, Zurücksetzen");
  // The explicit length 9 keeps the NUL byte, at which a plain C string would end.
  EXPECT_EQ(EscapeControlBytes(std::string("\x1b[2J\x7f\t\n\0z", 9)),
            "\\x1b[2J\\x7f\\x09\\x0a\\x00z");
}

}  // namespace
}  // namespace zan::testing
