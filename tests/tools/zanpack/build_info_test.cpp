// zanpack build and zanpack info, run as the program itself, and the program file they make
// read back by the flash utility's own payload steps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/members.h"
#include "payload/release.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "platform/places.h"
#include "tools/zanpack/sound_clip.h"

namespace zan::zanpack {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

std::string Record(int type, unsigned address, const std::vector<unsigned>& data) {
  std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), (address >> 8) & 0xFF,
                                 address & 0xFF, static_cast<unsigned>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const unsigned b : bytes) {
    sum += b;
  }
  bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
  std::string text = ":";
  char hex[3];
  for (const unsigned b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text;
}

// An Intel HEX image of about size bytes with LF line ends, as a text editor leaves it. The
// data repeats in part, as firmware does, so that it compresses.
std::string MakeHexImage(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string text;
  unsigned address = 0;
  std::vector<unsigned> previous(16, 0xFF);
  while (text.size() + 13 < size) {
    if (address % 0x10000 == 0) {
      text += Record(4, 0, {0, address >> 16}) + "\n";
    }
    std::vector<unsigned> data = previous;
    for (unsigned& b : data) {
      if (engine() % 4 == 0) {
        b = engine() & 0xFF;
      }
    }
    text += Record(0, address & 0xFFFF, data) + "\n";
    previous = data;
    address += 16;
  }
  return text + Record(1, 0, {}) + "\n";
}

std::string CrLf(const std::string& lf_text) {
  std::string out;
  for (const char c : lf_text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

class ZanpackBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zanpack-build-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    cwd_ = root_ / "cwd";
    drive_c_ = root_ / "drive-c";
    fs::create_directory(cwd_);
    saved_cwd_ = fs::current_path();
    fs::current_path(cwd_);
    ::setenv("ZANFLASH_DRIVE_C", drive_c_.c_str(), 1);
    TrailerBuffer = {};
    TrailerConfig = {};
    Published = {};
    LanguageIndex = 1;
    DebugMode = false;

    program_ = std::string(
                   "\x7F"
                   "ELF program image",
                   18) +
               std::string(5000, '\x90');
    WriteFile(root_ / "zanflash", program_);
    ::chmod((root_ / "zanflash").c_str(), 0750);
  }

  void TearDown() override {
    zan::CloseRelease();
    zan::platform::EndRunFolder();
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs zanpack with its scratch files in the test's folder.
  ToolRun Zanpack(const std::vector<std::string>& args) const {
    std::vector<std::string> argv_strings = {ZANPACK_PATH};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_strings.size() + 1);
    for (std::string& s : argv_strings) {
      argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    std::string out_name = (root_ / "stdout-XXXXXX").string();
    std::string err_name = (root_ / "stderr-XXXXXX").string();
    const int out_fd = ::mkstemp(out_name.data());
    const int err_fd = ::mkstemp(err_name.data());
    const std::string scratch = root_.string();
    ToolRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      ::setenv("TMPDIR", scratch.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::close(out_fd);
    ::close(err_fd);
    run.out = ReadFile(out_name);
    run.err = ReadFile(err_name);
    ::unlink(out_name.c_str());
    ::unlink(err_name.c_str());
    return run;
  }

  // The arguments of a build from the program, main.hex and out.exe in the test's folder.
  std::vector<std::string> BuildArgs(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"build",
                                     "--program",
                                     (root_ / "zanflash").string(),
                                     "--main",
                                     (root_ / "AK_ZAN_K.HEX").string(),
                                     "--ati3",
                                     "ZAN56K",
                                     "-o",
                                     (root_ / "out.exe").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // The start-up step's reading of the trailer from out.exe.
  // A new process's start-up: the release is opened afresh.
  void StartUp() {
    CloseRelease();
    ExeName = (root_ / "out.exe").string();
    ASSERT_TRUE(ReadTrailer());
    ParseTrailer();
    ApplyConfig();
  }

  fs::path root_;
  fs::path cwd_;
  fs::path drive_c_;
  fs::path saved_cwd_;
  std::string program_;
};

TEST_F(ZanpackBuildTest, BigImageComesBackByteForByteAndInfoListsTheDump) {
  const std::string main_hex = MakeHexImage(438 * 1024, 1);
  const std::string boot_hex = MakeHexImage(20000, 2);
  WriteFile(root_ / "AK_ZAN_K.HEX", main_hex);
  WriteFile(root_ / "boot.hex", boot_hex);
  const ToolRun build = Zanpack(
      BuildArgs({"--boot", (root_ / "boot.hex").string(), "--main-model", "MAIN_M", "--boot-model",
                 "BOOT_M", "--built-for", "K\xC3\xB6ln office", "--language", "fr", "--country",
                 "0", "--country", "15", "--country", "49"}));
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_TRUE(build.out.empty());
  EXPECT_EQ(fs::status(root_ / "out.exe").permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  const std::string file = ReadFile(root_ / "out.exe");
  EXPECT_EQ(file.substr(0, program_.size()), program_);
  EXPECT_EQ(file.substr(program_.size(), kSoundSize), GeneratedSoundClip());

  StartUp();
  EXPECT_EQ(TrailerConfig.ATI3Response, "ZAN56K");
  EXPECT_EQ(TrailerConfig.BuiltFor, "K\xF6ln office");  // stored as Windows-1252
  EXPECT_EQ(TrailerConfig.MainModel, "MAIN_M");
  EXPECT_EQ(TrailerConfig.BootModel, "BOOT_M");
  EXPECT_EQ(LanguageIndex, 3);
  EXPECT_TRUE(TrailerConfig.Countries[0] && TrailerConfig.Countries[15] &&
              TrailerConfig.Countries[49]);
  EXPECT_EQ(program_.size() + kSoundSize + TrailerConfig.BootLength + TrailerConfig.MainLength +
                kTrailerSize,
            file.size());

  const auto log = [](const std::string&) {};
  ASSERT_EQ(ExtractMember(MemberKind::kBoot, log), kStateUnpackBoot);
  ASSERT_EQ(UnpackMember(MemberKind::kBoot, log), kStateBootUnpacked);
  const fs::path run = zan::platform::RunFolder();
  EXPECT_EQ(ReadFile(run / "~1~Z~6~X.$$$"), CrLf(boot_hex));
  ASSERT_EQ(ExtractMember(MemberKind::kMain, log), kStateUnpackMain);
  ASSERT_EQ(UnpackMember(MemberKind::kMain, log), kStateMainUnpacked);
  const std::string image = ReadFile(run / "~1~Z~6~2.$$$");
  EXPECT_EQ(image, CrLf(main_hex));
  EXPECT_EQ(ImageSize, static_cast<std::int32_t>(image.size()));
  EXPECT_GT(image.size(), 438U * 1024);
  // The compressed copies are gone, the images stay for the upload.
  EXPECT_FALSE(fs::exists(run / "~1~Z~6~1.$$$"));
  EXPECT_FALSE(fs::exists(run / "~1~Z~6~Z.$$$"));

  const ToolRun info = Zanpack({"info", (root_ / "out.exe").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const std::vector<std::string> lines = Lines(info.out);
  ASSERT_GE(lines.size(), 9U);
  const std::vector<std::string> dump = DumpLines(TrailerConfig);
  for (std::size_t i = 0; i < dump.size(); ++i) {
    EXPECT_EQ(lines[i], Win1252ToUtf8(dump[i]));
  }
  EXPECT_EQ(lines[5], "Built For    = K\xC3\xB6ln office");
  const std::vector<std::string> members(lines.begin() + 9, lines.end());
  const std::vector<std::string> expected_members = {
      "Boot Member  = boot.hex",
      "  Uncompressed = " + std::to_string(CrLf(boot_hex).size()),
      "  Compressed   = " + std::to_string(TrailerConfig.BootLength - lz::kHeaderSize),
      members.size() > 3 ? members[3] : "",
      "  Version      = 0",
      "Main Member  = AK_ZAN_K.HEX",
      "  Uncompressed = " + std::to_string(image.size()),
      "  Compressed   = " + std::to_string(TrailerConfig.MainLength - lz::kHeaderSize),
      members.size() > 8 ? members[8] : "",
      "  Version      = 0",
  };
  EXPECT_EQ(members, expected_members);
  ASSERT_GT(members.size(), 8U);
  EXPECT_EQ(members[8].rfind("  File Date    = ", 0), 0U) << members[8];
  EXPECT_EQ(members[8].size(), std::string("  File Date    = 1998-02-17 14:11:56").size());
}

TEST_F(ZanpackBuildTest, MemberNameIsCutToTwelveCharactersAndBootMemberIsOptional) {
  WriteFile(root_ / "A_VERY_LONG_IMAGE_NAME.hex", MakeHexImage(3000, 3));
  std::vector<std::string> args = BuildArgs();
  args[4] = (root_ / "A_VERY_LONG_IMAGE_NAME.hex").string();
  const ToolRun build = Zanpack(args);
  ASSERT_EQ(build.status, 0) << build.err;
  const ToolRun info = Zanpack({"info", (root_ / "out.exe").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const std::vector<std::string> lines = Lines(info.out);
  ASSERT_GE(lines.size(), 11U);
  EXPECT_EQ(lines[0], "Boot Length  = 0");
  EXPECT_EQ(lines[7], "Language     = English");
  EXPECT_EQ(lines[8], "Countries    = ");
  EXPECT_EQ(lines[9], "Boot Member  = none");
  EXPECT_EQ(lines[10], "Main Member  = A_VERY_LONG_");
}

TEST_F(ZanpackBuildTest, GivenSoundIsCarriedAsItIs) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 4));
  std::string sound = GeneratedSoundClip();
  for (std::size_t i = 44; i < sound.size(); ++i) {
    sound[i] = static_cast<char>(i * 31);
  }
  WriteFile(root_ / "alarm.wav", sound);
  const ToolRun build = Zanpack(BuildArgs({"--sound", (root_ / "alarm.wav").string()}));
  ASSERT_EQ(build.status, 0) << build.err;
  StartUp();
  DebugMode = true;
  std::vector<std::string> logged;
  ExtractSound([&logged](const std::string& line) { logged.push_back(line); });
  EXPECT_EQ(logged, std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(ReadFile(fs::path(zan::platform::RunFolder()) / kSoundFileName), sound);
}

TEST_F(ZanpackBuildTest, RefusesBadInputWithoutWritingTheOutput) {
  const std::string good = MakeHexImage(2000, 5);
  std::string bad_checksum = good;
  const std::size_t second_line = bad_checksum.find('\n') + 1;
  const std::size_t second_end = bad_checksum.find('\n', second_line);
  bad_checksum[second_end - 1] = bad_checksum[second_end - 1] == '0' ? '1' : '0';
  WriteFile(root_ / "bad.hex", bad_checksum);
  WriteFile(root_ / "AK_ZAN_K.HEX", good);
  WriteFile(root_ / "short.wav", GeneratedSoundClip().substr(0, 27957));
  std::string not_wave = GeneratedSoundClip();
  not_wave.replace(8, 4, "AVI ");
  WriteFile(root_ / "notwave.wav", not_wave);

  const struct {
    std::vector<std::string> more;
    const char* message;
  } cases[] = {
      {{"--boot", (root_ / "bad.hex").string()}, "bad.hex:2: checksum"},
      {{"--sound", (root_ / "short.wav").string()}, "exactly 27958 bytes"},
      {{"--sound", (root_ / "notwave.wav").string()}, "not a RIFF WAVE"},
      {{"--main-model", "123456789"}, "--main-model"},
      {{"--boot-model", "123456789"}, "--boot-model"},
      {{"--built-for", std::string(51, 'b')}, "--built-for"},
      {{"--ati3", std::string(50, 'a')}, "--ati3"},
      {{"--built-for", "\xE4\xB8\xAD"}, "Windows-1252"},
      {{"--sound", (root_ / "missing.wav").string()}, "missing.wav"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = BuildArgs(c.more);
    if (c.more[0] == "--ati3") {
      args.erase(args.begin() + 5, args.begin() + 7);
    }
    const ToolRun run = Zanpack(args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_FALSE(fs::exists(root_ / "out.exe")) << c.message;
  }
  // Fields filled to their capacity are fine, counted in Windows-1252 characters.
  std::string accented;
  for (int i = 0; i < 49; ++i) {
    accented += "\xC3\xA9";
  }
  std::vector<std::string> args =
      BuildArgs({"--main-model", "12345678", "--built-for", std::string(50, 'b')});
  args[6] = accented;
  const ToolRun full = Zanpack(args);
  ASSERT_EQ(full.status, 0) << full.err;
  StartUp();
  EXPECT_EQ(TrailerConfig.ATI3Response, std::string(49, '\xE9'));
  EXPECT_EQ(TrailerConfig.MainModel, "12345678");
}

TEST_F(ZanpackBuildTest, BadUsageIsExitStatusTwo) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 6));
  const std::vector<std::vector<std::string>> cases = {
      {"--country", "50"},  {"--country", "-1"},  {"--country", "x"},
      {"--language", "nl"}, {"--frobnicate"},     {"stray"},
      {"--ati3"},           {"--ignore-model=1"}, {"-o", "second.exe"},
  };
  for (const auto& more : cases) {
    const ToolRun run = Zanpack(BuildArgs(more));
    EXPECT_EQ(run.status, 2) << more[0] << " " << run.err;
    EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  }
  for (const char* missing : {"--program", "--main", "--ati3", "-o"}) {
    std::vector<std::string> args = BuildArgs();
    for (std::size_t i = 1; i < args.size(); i += 2) {
      if (args[i] == missing) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        break;
      }
    }
    EXPECT_EQ(Zanpack(args).status, 2) << missing;
  }
  EXPECT_EQ(Zanpack({"info"}).status, 2);
  EXPECT_EQ(Zanpack({"info", "a", "b"}).status, 2);
}

TEST_F(ZanpackBuildTest, InfoRefusesFilesWithoutAWellFormedPayload) {
  WriteFile(root_ / "tiny", "short");
  ToolRun run = Zanpack({"info", (root_ / "tiny").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("too short"), std::string::npos) << run.err;

  TTrailerConfig config;
  config.MainLength = 100000;  // far more than the file holds
  const TrailerBytes trailer = EncodeTrailer(config);
  WriteFile(root_ / "bad.exe",
            std::string(1000, 'x') + std::string(trailer.begin(), trailer.end()));
  run = Zanpack({"info", (root_ / "bad.exe").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out).size(), 10U);  // the nine lines and the empty boot member
  EXPECT_NE(run.err.find("does not lie inside"), std::string::npos) << run.err;

  config.MainLength = 500;  // inside the file, but no member there
  const TrailerBytes plain = EncodeTrailer(config);
  WriteFile(root_ / "plain.exe", std::string(1000, 'x') + std::string(plain.begin(), plain.end()));
  run = Zanpack({"info", (root_ / "plain.exe").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("not an LZ archive member"), std::string::npos) << run.err;

  EXPECT_EQ(Zanpack({"info", (root_ / "missing.exe").string()}).status, 1);
}

TEST(SoundClip, GeneratedClipIsAValidWaveOfTheFixedSize) {
  const std::string clip = GeneratedSoundClip();
  ASSERT_EQ(clip.size(), static_cast<std::size_t>(kSoundSize));
  EXPECT_EQ(SoundProblem(clip), "");
  EXPECT_EQ(clip.substr(0, 4), "RIFF");
  EXPECT_EQ(clip.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(clip.substr(36, 4), "data");
  EXPECT_EQ(clip[22], 1);  // mono
  EXPECT_EQ(clip[34], 8);  // 8 bits
  // A tone, then silence.
  EXPECT_NE(clip.substr(44, 2000), std::string(2000, '\x80'));
  EXPECT_EQ(clip.substr(clip.size() - 1000), std::string(1000, '\x80'));

  std::string wrong_size_field = clip;
  wrong_size_field[4] = 0;
  EXPECT_NE(SoundProblem(wrong_size_field), "");
  EXPECT_NE(SoundProblem(clip + "x"), "");
  EXPECT_NE(SoundProblem("RIFF"), "");
}

}  // namespace
}  // namespace zan::zanpack
