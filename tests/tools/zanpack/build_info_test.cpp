// zanpack build and zanpack info, run as the program itself, and the program file they make
// read back by the flash utility's own payload steps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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
#include "payload/sha256.h"
#include "payload/temp_files.h"
#include "payload/trailer.h"
#include "platform/places.h"
#include "tools/zanpack/sound_clip.h"
#include "zan_version.h"

namespace zan::zanpack {
namespace {

namespace fs = std::filesystem;

// How one zanpack process ended and what it printed. A normal exit fills status and leaves signal
// at 0; death by a signal fills signal and leaves status at -1, so a crash can't pass for an exit
// code.
struct ToolRun {
  int status = -1;
  int signal = 0;  // the signal that ended it, if one did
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

// Splits at LF. A final newline adds no empty line at the end, so a one-line error message counts
// as exactly one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Builds one Intel HEX record: data length, 16-bit address with the high byte first, type, data
// and checksum, each as two hex digits after a colon. Record(1, 0, {}) has the bytes 00 00 00 01,
// sum 1, checksum FF, and gives ":00000001FF". The line end is left to the caller.
std::string Record(int type, unsigned address, const std::vector<unsigned>& data) {
  std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), (address >> 8) & 0xFF,
                                 address & 0xFF, static_cast<unsigned>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const unsigned b : bytes) {
    sum += b;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. The outer mask matters when the low
  // byte of sum is 0: 0x100 - 0 would otherwise need three hex digits.
  bytes.push_back((0x100 - (sum & 0xFF)) & 0xFF);
  std::string text = ":";
  char hex[3];
  for (const unsigned b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text;
}

// An Intel HEX image of about size bytes with CR LF line ends. The data repeats in part, as
// firmware does, so that it compresses.
std::string MakeHexImage(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string text;
  unsigned address = 0;
  std::vector<unsigned> previous(16, 0xFF);
  while (text.size() + 13 < size) {
    if (address % 0x10000 == 0) {
      text += Record(4, 0, {0, address >> 16}) + "\r\n";
    }
    std::vector<unsigned> data = previous;
    for (unsigned& b : data) {
      if (engine() % 4 == 0) {
        b = engine() & 0xFF;
      }
    }
    text += Record(0, address & 0xFFFF, data) + "\r\n";
    previous = data;
    address += 16;
  }
  return text + Record(1, 0, {}) + "\r\n";
}

// The text with bare LF line ends, as a text editor may leave it.
std::string BareLineFeeds(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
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
    config_ = RunConfig{};

    program_ = std::string(
                   "\x7F"
                   "ELF program image",
                   18) +
               std::string(5000, '\x90');
    WriteFile(root_ / "zanflash", program_);
    ::chmod((root_ / "zanflash").c_str(), 0750);
  }

  // The release is closed and the run folder ended before the test's folder goes, and the working
  // directory is moved out of the folder that is about to be deleted. An error while deleting is
  // ignored so that it can't turn a passed test into a failed one.
  void TearDown() override {
    zan::CloseRelease();
    zan::platform::EndRunFolder();
    fs::current_path(saved_cwd_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Starts zanpack with its scratch files in the test's folder, its stdout and stderr going to
  // files; with a file-size limit no file it writes can grow beyond it, as on a full disk.
  pid_t Start(const std::vector<std::string>& args, std::string& out_name, std::string& err_name,
              std::uint64_t file_size_limit = 0) const {
    std::vector<std::string> argv_strings = {ZANPACK_PATH};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_strings.size() + 1);
    // The pointers are taken once argv_strings is complete: a later insertion could move the
    // strings and leave argv dangling.
    for (std::string& s : argv_strings) {
      argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    // Output goes to files, not pipes, so the child can't block on a full pipe while nobody reads.
    // Both files exist before the fork, and Leftovers() leaves them out by their prefixes.
    out_name = (root_ / "stdout-XXXXXX").string();
    err_name = (root_ / "stderr-XXXXXX").string();
    const int out_fd = ::mkstemp(out_name.data());
    const int err_fd = ::mkstemp(err_name.data());
    const std::string scratch = root_.string();
    const pid_t pid = ::fork();
    // The child redirects its output, points TMPDIR at the test's folder and becomes zanpack. If
    // execv fails it leaves with 127, a status that no test here expects.
    if (pid == 0) {
      ::dup2(out_fd, 1);
      ::dup2(err_fd, 2);
      ::setenv("TMPDIR", scratch.c_str(), 1);
      if (file_size_limit != 0) {
        // Exceeding the limit would by default kill the process with SIGXFSZ. An ignored signal
        // stays ignored across execv, so zanpack instead sees its write fail with EFBIG, "File too
        // large".
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit and keeps the hard one just read, which needs no privilege.
        limit.rlim_cur = static_cast<rlim_t>(file_size_limit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out_fd);
    ::close(err_fd);
    // The caller has to pass pid and both names to Finish(), which reaps the child and deletes the
    // files.
    return pid;
  }

  // Waits for the child before reading its files, so that the output is complete, then deletes
  // them.
  static ToolRun Finish(pid_t pid, const std::string& out_name, const std::string& err_name) {
    ToolRun run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code and the signal number are each defined for one kind of ending, hence the test
    // before each macro.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = ReadFile(out_name);
    run.err = ReadFile(err_name);
    ::unlink(out_name.c_str());
    ::unlink(err_name.c_str());
    return run;
  }

  // Runs zanpack to its end. A test that has to send a signal in between uses the two halves
  // itself.
  ToolRun Zanpack(const std::vector<std::string>& args, std::uint64_t file_size_limit = 0) const {
    std::string out_name;
    std::string err_name;
    const pid_t pid = Start(args, out_name, err_name, file_size_limit);
    return Finish(pid, out_name, err_name);
  }

  // The names in the test's folder that are neither the fixture's nor given.
  std::vector<std::string> Leftovers(const std::vector<std::string>& known = {}) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (name != "cwd" && name != "zanflash" && name != "AK_ZAN_K.HEX" &&
          name.rfind("stdout-", 0) != 0 && name.rfind("stderr-", 0) != 0 &&
          std::find(known.begin(), known.end(), name) == known.end()) {
        names.push_back(name);
      }
    }
    // Directory order is unspecified; sorting makes the result comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The arguments of a build from the program, main.hex and out.exe in the test's folder.
  std::vector<std::string> BuildArgs(std::vector<std::string> more = {}) {
    // Tests overwrite values by position: 2 is the program, 4 the main image, 6 the --ati3 text
    // and 8 the output. Options stand at the odd positions before them. Adding an argument in
    // front of these breaks the tests that rely on the numbers.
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
  // The same with a country and --ignore-model: a release that can work.
  std::vector<std::string> WorkableArgs(std::vector<std::string> more = {}) {
    // The country and --ignore-model go after the caller's options, so an option that more leaves
    // without its value is followed by --country.
    more.insert(more.end(), {"--country", "0", "--ignore-model"});
    return BuildArgs(more);
  }

  // The start-up step's reading of the trailer from out.exe.
  // A new process's start-up: the release is opened afresh.
  void StartUp() {
    CloseRelease();
    config_.ExeName = (root_ / "out.exe").string();
    ASSERT_TRUE(ReadTrailer(config_));
    ParseTrailer(config_);
    ApplyConfig(config_);
  }

  fs::path root_;
  fs::path cwd_;
  fs::path drive_c_;
  fs::path saved_cwd_;
  std::string program_;
  RunConfig config_;  // what a run's start-up reads of the built program
};

TEST_F(ZanpackBuildTest, BigImageComesBackByteForByteAndInfoListsTheDump) {
  // Lines the boot loader passes over stay in the images: a blank line after the main image's
  // end record, bare LF line ends in the boot image.
  const std::string main_hex = MakeHexImage(438 * 1024, 1) + "\r\n";
  const std::string boot_hex = BareLineFeeds(MakeHexImage(20000, 2));
  WriteFile(root_ / "AK_ZAN_K.HEX", main_hex);
  WriteFile(root_ / "boot.hex", boot_hex);
  const ToolRun build = Zanpack(
      BuildArgs({"--boot", (root_ / "boot.hex").string(), "--main-model", "MAIN_M", "--boot-model",
                 "BOOT_M", "--built-for", "K\xC3\xB6ln office", "--language", "fr", "--country",
                 "0", "--country", "15", "--country", "49"}));
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_TRUE(build.out.empty());
  const std::size_t boot_lines =
      static_cast<std::size_t>(std::count(boot_hex.begin(), boot_hex.end(), '\n'));
  const std::size_t main_lines =
      static_cast<std::size_t>(std::count(main_hex.begin(), main_hex.end(), '\n'));
  EXPECT_EQ(Lines(build.err),
            (std::vector<std::string>{
                "zanpack: warning: " + (root_ / "boot.hex").string() + ":1: line end without CR (" +
                    std::to_string(boot_lines) +
                    " lines); the boot loader takes this, and the image is stored as it is",
                "zanpack: warning: " + (root_ / "AK_ZAN_K.HEX").string() + ":" +
                    std::to_string(main_lines) +
                    ": blank line or Ctrl-Z after the end record; the boot loader takes this, "
                    "and the image is stored as it is"}));
  EXPECT_EQ(fs::status(root_ / "out.exe").permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  const std::string file = ReadFile(root_ / "out.exe");
  EXPECT_EQ(file.substr(0, program_.size()), program_);
  EXPECT_EQ(file.substr(program_.size(), kSoundSize), GeneratedSoundClip());

  StartUp();
  EXPECT_EQ(config_.TrailerConfig.ATI3Response, "ZAN56K");
  EXPECT_EQ(config_.TrailerConfig.BuiltFor, "K\xF6ln office");  // stored as Windows-1252
  EXPECT_EQ(config_.TrailerConfig.MainModel, "MAIN_M");
  EXPECT_EQ(config_.TrailerConfig.BootModel, "BOOT_M");
  EXPECT_EQ(config_.LanguageIndex, 3);
  EXPECT_TRUE(config_.TrailerConfig.Countries[0] && config_.TrailerConfig.Countries[15] &&
              config_.TrailerConfig.Countries[49]);
  EXPECT_EQ(program_.size() + kSoundSize + config_.TrailerConfig.BootLength +
                config_.TrailerConfig.MainLength + kTrailerSize,
            file.size());

  const auto log = [](const std::string&) {};
  MemberFiles files;
  ASSERT_TRUE(ExtractMember(MemberKind::kBoot, files, config_, log));
  ASSERT_TRUE(UnpackMember(MemberKind::kBoot, files, config_, log));
  const fs::path run = zan::platform::RunFolder();
  EXPECT_EQ(ReadFile(run / "~1~Z~6~X.$$$"), boot_hex);
  ASSERT_TRUE(ExtractMember(MemberKind::kMain, files, config_, log));
  ASSERT_TRUE(UnpackMember(MemberKind::kMain, files, config_, log));
  const std::string image = ReadFile(run / "~1~Z~6~2.$$$");
  EXPECT_EQ(image, main_hex);
  EXPECT_EQ(files.image_size, static_cast<std::int32_t>(image.size()));
  EXPECT_GT(image.size(), 438U * 1024);
  // The compressed copies are gone, the images stay for the upload.
  EXPECT_FALSE(fs::exists(run / "~1~Z~6~1.$$$"));
  EXPECT_FALSE(fs::exists(run / "~1~Z~6~Z.$$$"));

  const ToolRun info = Zanpack({"info", (root_ / "out.exe").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const std::vector<std::string> lines = Lines(info.out);
  ASSERT_GE(lines.size(), 9U);
  const std::vector<std::string> dump = DumpLines(config_.TrailerConfig);
  for (std::size_t i = 0; i < dump.size(); ++i) {
    EXPECT_EQ(lines[i], Win1252ToUtf8(dump[i]));
  }
  EXPECT_EQ(lines[5], "Built For    = K\xC3\xB6ln office");
  const std::vector<std::string> members(lines.begin() + 9, lines.end());
  const std::vector<std::string> expected_members = {
      "Boot Member  = boot.hex",
      "  Uncompressed = " + std::to_string(boot_hex.size()),
      "  Compressed   = " + std::to_string(config_.TrailerConfig.BootLength - lz::kHeaderSize),
      members.size() > 3 ? members[3] : "",
      "  Version      = 0",
      "  Image        = " + std::to_string(boot_hex.size()) + " bytes",
      "  SHA-256      = " + Sha256Hex(boot_hex),
      "Main Member  = AK_ZAN_K.HEX",
      "  Uncompressed = " + std::to_string(image.size()),
      "  Compressed   = " + std::to_string(config_.TrailerConfig.MainLength - lz::kHeaderSize),
      members.size() > 10 ? members[10] : "",
      "  Version      = 0",
      "  Image        = " + std::to_string(image.size()) + " bytes",
      "  SHA-256      = " + Sha256Hex(image),
  };
  EXPECT_EQ(members, expected_members);
  ASSERT_GT(members.size(), 10U);
  EXPECT_EQ(members[10].rfind("  File Date    = ", 0), 0U) << members[10];
  EXPECT_EQ(members[10].size(), std::string("  File Date    = 1998-02-17 14:11:56").size());
}

TEST_F(ZanpackBuildTest, MemberNameIsCutToTwelveCharactersAndBootMemberIsOptional) {
  WriteFile(root_ / "A_VERY_LONG_IMAGE_NAME.hex", MakeHexImage(3000, 3));
  // A release for no country and no model, meant as such.
  std::vector<std::string> args = BuildArgs({"--allow-empty-countries", "--allow-empty-model"});
  args[4] = (root_ / "A_VERY_LONG_IMAGE_NAME.hex").string();
  const ToolRun build = Zanpack(args);
  ASSERT_EQ(build.status, 0) << build.err;
  const ToolRun info = Zanpack({"info", (root_ / "out.exe").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const std::vector<std::string> lines = Lines(info.out);
  // Nine trailer lines, one line for the absent boot member and at least the main member's name,
  // which puts that name at index 10.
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
  const ToolRun build = Zanpack(WorkableArgs({"--sound", (root_ / "alarm.wav").string()}));
  ASSERT_EQ(build.status, 0) << build.err;
  StartUp();
  config_.DebugMode = true;
  std::vector<std::string> logged;
  ExtractSound(config_, [&logged](const std::string& line) { logged.push_back(line); });
  EXPECT_EQ(logged, std::vector<std::string>{"Extracting WAV file."});
  EXPECT_EQ(ReadFile(fs::path(zan::platform::RunFolder()) / kSoundFileName), sound);
}

TEST_F(ZanpackBuildTest, RefusesBadInputWithoutWritingTheOutput) {
  const std::string good = MakeHexImage(2000, 5);
  std::string bad_checksum = good;
  const std::size_t second_line = bad_checksum.find('\n') + 1;
  const std::size_t second_end = bad_checksum.find("\r\n", second_line);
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
    std::vector<std::string> args = WorkableArgs(c.more);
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
      WorkableArgs({"--main-model", "12345678", "--built-for", std::string(50, 'b')});
  args[6] = accented;
  const ToolRun full = Zanpack(args);
  ASSERT_EQ(full.status, 0) << full.err;
  StartUp();
  EXPECT_EQ(config_.TrailerConfig.ATI3Response, std::string(49, '\xE9'));
  EXPECT_EQ(config_.TrailerConfig.MainModel, "12345678");
}

TEST_F(ZanpackBuildTest, BadUsageIsExitStatusTwo) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 6));
  const std::vector<std::vector<std::string>> cases = {
      {"--country", "50"},  {"--country", "-1"},  {"--country", "x"},
      {"--language", "nl"}, {"--frobnicate"},     {"stray"},
      {"--ati3"},           {"--ignore-model=1"}, {"-o", "second.exe"},
  };
  for (const auto& more : cases) {
    // A missing country or model also gives status 2, so the rest of the command line has to be
    // workable for the added arguments to be the cause.
    const ToolRun run = Zanpack(WorkableArgs(more));
    EXPECT_EQ(run.status, 2) << more[0] << " " << run.err;
    EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  }
  for (const char* missing : {"--program", "--main", "--ati3", "-o"}) {
    std::vector<std::string> args = WorkableArgs();
    // Option names stand at the odd positions, so steps of two skip their values. The option goes
    // together with its value, or the value would be left as a stray argument.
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

// What is not a release is refused with the reason, and nothing of it is printed: no value
// read from a "trailer" that is none.
TEST_F(ZanpackBuildTest, InfoOnFilesThatAreNoReleaseSaysWhyAndPrintsNothing) {
  const std::string hex = MakeHexImage(3000, 7);
  WriteFile(root_ / "image.hex", hex);
  ASSERT_EQ(
      Zanpack({"compress", (root_ / "image.hex").string(), (root_ / "image.lz").string()}).status,
      0);
  WriteFile(root_ / "tiny", "short");
  TTrailerConfig config;
  config.ATI3Response = "ZAN56K";
  config.MainLength = 100000;  // far more than the file holds
  const TrailerBytes trailer = EncodeTrailer(config);
  WriteFile(root_ / "bad.exe",
            std::string(1000, 'x') + std::string(trailer.begin(), trailer.end()));
  TrailerBytes overflowing = trailer;
  overflowing[3] = 0xFD;  // BootLength of 2^31 or more
  WriteFile(root_ / "overflow.exe",
            std::string(40000, 'x') + std::string(overflowing.begin(), overflowing.end()));
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
  // and hang the test, so info has to turn it down without that.
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(root_ / "folder");

  // Where why is empty the last search below succeeds at once, and the row checks the common
  // prefix "not a release: " but no particular reason.
  const struct {
    const char* what;
    std::string path;
    const char* why;
  } cases[] = {
      {"an Intel HEX file", (root_ / "image.hex").string(), "do not fit"},
      {"an LZ member", (root_ / "image.lz").string(), ""},
      {"the bare program", (root_ / "zanflash").string(), ""},
      {"a tiny file", (root_ / "tiny").string(), "too short"},
      {"members beyond the file", (root_ / "bad.exe").string(), "do not fit"},
      {"a length of 2^31", (root_ / "overflow.exe").string(), "2^31"},
      {"a FIFO", (root_ / "fifo").string(), "not a regular file"},
      {"a folder", (root_ / "folder").string(), "folder"},
      {"a missing file", (root_ / "missing.exe").string(), "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = Zanpack({"info", c.path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(c.path + ": not a release: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }

  // A release whose member is damaged: the trailer is listed, the member refused before any of
  // its header is printed.
  config.MainLength = 500;
  const TrailerBytes plain = EncodeTrailer(config);
  // The 30000 filler bytes have room for the 27958 bytes of sound and the 500 of the main member,
  // so the lengths pass and info goes on to the member, where it finds x's instead of a header.
  WriteFile(root_ / "plain.exe", std::string(30000, 'x') + std::string(plain.begin(), plain.end()));
  const ToolRun run = Zanpack({"info", (root_ / "plain.exe").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out).size(), 10U);  // the nine lines and the empty boot member
  EXPECT_NE(run.err.find("not an LZ archive member"), std::string::npos) << run.err;
}

// Texts of the trailer reach the terminal with their control bytes escaped.
TEST_F(ZanpackBuildTest, InfoEscapesControlBytes) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 8));
  const ToolRun build = Zanpack(WorkableArgs({"--built-for", "A\x1b[31mB\x07\x7f"}));
  ASSERT_EQ(build.status, 0) << build.err;
  const ToolRun info = Zanpack({"info", (root_ / "out.exe").string()});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Built For    = A\\x1b[31mB\\x07\\x7f\n"), std::string::npos) << info.out;
  // The cast matters where char is signed: bytes of 0x80 and up would be negative there and fail
  // the comparison with 32.
  for (const char c : info.out) {
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 32 && c != 127))
        << static_cast<int>(c);
  }
}

// zanflash-cli's log lines on stdout show them escaped too; the engine's log keeps the bytes.
TEST_F(ZanpackBuildTest, CliLogLinesEscapeControlBytes) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 14));
  std::vector<std::string> args = WorkableArgs();
  // Builds from the real command-line utility in place of the filler program, with control bytes
  // in the --ati3 text, which begins the first log line.
  args[2] = ZAN_FLASH_CLI;
  args[6] = "ZAN\x1b[2J\x07";
  ASSERT_EQ(Zanpack(args).status, 0);
  // The settings apply to the shell's child alone and leave this process untouched. XDG_STATE_HOME
  // keeps the utility's state inside the test's folder rather than in the user's home.
  std::string command = "cd '" + cwd_.string() + "' && ZANFLASH_DRIVE_C='" + drive_c_.string() +
                        "' XDG_STATE_HOME='" + root_.string() + "/state'";
  // Points all four ports at a path that doesn't exist, so the run can't reach a serial device of
  // the machine and ends with no modem found.
  for (int n = 1; n <= 4; ++n) {
    command += " ZANFLASH_COM" + std::to_string(n) + "='" + root_.string() + "/no-port'";
  }
  command += " '" ZAN_FLASH_CLI "' --build '" + (root_ / "out.exe").string() + "' >'" +
             (root_ / "cli.out").string() + "' 2>/dev/null";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);  // no modem found
  const std::vector<std::string> lines = Lines(ReadFile(root_ / "cli.out"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "ZAN\\x1b[2J\\x07 flash utility initialized...");
}

// A release says what it carries: --version gives the version line, then the configuration and
// each image's size and SHA-256, the same digests zanpack info prints, those of the images as
// the boot loader receives them. The bare program says it has no firmware.
TEST_F(ZanpackBuildTest, VersionOfAReleaseNamesWhatItCarriesAsInfoDoes) {
  const std::string main_hex = MakeHexImage(30000, 21);
  const std::string boot_hex = MakeHexImage(6000, 22);
  WriteFile(root_ / "AK_ZAN_K.HEX", main_hex);
  WriteFile(root_ / "boot.hex", boot_hex);
  const auto version_of = [this](const std::string& program, const std::string& build) {
    std::string command = "'" + program + "'" + (build.empty() ? "" : " --build '" + build + "'") +
                          " --version >'" + (root_ / "version.out").string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << command;
    return Lines(ReadFile(root_ / "version.out"));
  };
  const std::string version_line = "zanflash-cli " + std::string(kZanVersion);
  EXPECT_EQ(version_of(ZAN_FLASH_CLI, ""), (std::vector<std::string>{version_line, "no firmware"}));

  std::vector<std::string> args =
      BuildArgs({"--boot", (root_ / "boot.hex").string(), "--main-model", "ZQ3M56", "--boot-model",
                 "ZQ3B", "--built-for", "Germany, Austria", "--language", "de", "--country", "16",
                 "--country", "18"});
  args[2] = ZAN_FLASH_CLI;
  ASSERT_EQ(Zanpack(args).status, 0);
  const std::string release = (root_ / "out.exe").string();
  const std::string& boot = boot_hex;
  const std::string& main = main_hex;
  const std::vector<std::string> expected = {
      version_line,
      "Product:    ZAN56K",
      "Main model: ZQ3M56",
      "Boot model: ZQ3B",
      "Built for:  Germany, Austria",
      "Language:   German",
      "Countries:  Germany, Austria",
      "Boot image: " + std::to_string(boot.size()) + " bytes, SHA-256 " + Sha256Hex(boot),
      "Main image: " + std::to_string(main.size()) + " bytes, SHA-256 " + Sha256Hex(main),
  };
  // The release run as it is, and the bare program given it with --build.
  EXPECT_EQ(version_of(release, ""), expected);
  EXPECT_EQ(version_of(ZAN_FLASH_CLI, release), expected);

  const ToolRun info = Zanpack({"info", release});
  ASSERT_EQ(info.status, 0) << info.err;
  std::vector<std::string> digests;
  for (const std::string& line : Lines(info.out)) {
    if (line.rfind("  SHA-256      = ", 0) == 0) {
      digests.push_back(line.substr(17));
    }
  }
  EXPECT_EQ(digests, (std::vector<std::string>{Sha256Hex(boot), Sha256Hex(main)}));
}

// A member whose stream stops short of the size in its header: info refuses the release and
// --version says it is damaged, instead of a digest of part of an image.
TEST_F(ZanpackBuildTest, ADamagedMemberGetsNoDigest) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(20000, 23));
  std::vector<std::string> args = WorkableArgs();
  args[2] = ZAN_FLASH_CLI;
  ASSERT_EQ(Zanpack(args).status, 0);
  std::string file = ReadFile(root_ / "out.exe");
  StartUp();
  // The main member's header says its image is one byte longer than its stream gives.
  const std::size_t at = file.size() - kTrailerSize - config_.TrailerConfig.MainLength;
  CloseRelease();
  lz::HeaderBytes bytes{};
  std::copy(file.begin() + at, file.begin() + at + lz::kHeaderSize, bytes.begin());
  lz::TLZHeader header = lz::TLZHeader::Decode(bytes);
  header.UncompressedSize += 1;
  bytes = header.Encode();
  std::copy(bytes.begin(), bytes.end(), file.begin() + at);
  WriteFile(root_ / "damaged.exe", file);
  ::chmod((root_ / "damaged.exe").c_str(), 0700);

  const ToolRun info = Zanpack({"info", (root_ / "damaged.exe").string()});
  EXPECT_EQ(info.status, 1);
  EXPECT_NE(info.err.find("the main member ends before the size its header gives"),
            std::string::npos)
      << info.err;
  EXPECT_EQ(info.out.find("Main Member"), std::string::npos) << info.out;
  const std::string command = "'" + (root_ / "damaged.exe").string() + "' --version >'" +
                              (root_ / "version.out").string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  EXPECT_EQ(Lines(ReadFile(root_ / "version.out")),
            (std::vector<std::string>{
                "zanflash-cli " + std::string(kZanVersion),
                "damaged release: the main member ends before the size its header gives"}));
}

// A program straight from a development build carries its debug sections into the release: the
// build warns, with how large the release would be with the program stripped, and --strip
// builds from a stripped copy (the program itself is left as it is). A program without debug
// sections, or that is no ELF file, gets no warning.
TEST_F(ZanpackBuildTest, DebugSectionsAreWarnedAboutAndStripBuildsFromAStrippedCopy) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(4000, 31));
  const std::string original = ReadFile(ZAN_FLASH_CLI);
  std::vector<std::string> args = WorkableArgs();
  args[2] = ZAN_FLASH_CLI;
  const ToolRun plain = Zanpack(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string warning = "zanpack: build: warning: " ZAN_FLASH_CLI " carries ";
  ASSERT_EQ(plain.err.rfind(warning, 0), 0u) << plain.err;
  EXPECT_NE(plain.err.find("; --strip builds it from a stripped copy\n"), std::string::npos);
  // "... with the program stripped it would be about N KB" (or "N.N MB").
  const std::string about = "it would be about ";
  const std::size_t at = plain.err.find(about);
  ASSERT_NE(at, std::string::npos) << plain.err;
  const double figure = std::stod(plain.err.substr(at + about.size()));
  const bool megabytes = plain.err.compare(plain.err.find(' ', at + about.size()), 4, " MB;") == 0;
  const double estimate = figure * (megabytes ? 1e6 : 1e3);

  args[8] = (root_ / "stripped.exe").string();
  args.push_back("--strip");
  const ToolRun stripped = Zanpack(args);
  ASSERT_EQ(stripped.status, 0) << stripped.err;
  EXPECT_EQ(stripped.err, "");
  const auto plain_size = static_cast<double>(fs::file_size(root_ / "out.exe"));
  const auto stripped_size = static_cast<double>(fs::file_size(root_ / "stripped.exe"));
  EXPECT_LT(stripped_size, plain_size);
  EXPECT_NEAR(stripped_size, estimate, stripped_size * 0.1);
  EXPECT_EQ(ReadFile(ZAN_FLASH_CLI), original);
  // The stripped release still runs and carries the same image.
  const std::string command = "'" + (root_ / "stripped.exe").string() + "' --version >'" +
                              (root_ / "version.out").string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0);
  const std::vector<std::string> version = Lines(ReadFile(root_ / "version.out"));
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.back(),
            "Main image: " + std::to_string(ReadFile(root_ / "AK_ZAN_K.HEX").size()) +
                " bytes, SHA-256 " + Sha256Hex(ReadFile(root_ / "AK_ZAN_K.HEX")));

  // No warning for a program without debug sections, nor for one that is no ELF file.
  for (const std::string& program :
       {(root_ / "stripped.exe").string(), (root_ / "zanflash").string()}) {
    std::vector<std::string> again = WorkableArgs();
    again[2] = program;
    again[8] = (root_ / "again.exe").string();
    const ToolRun run = Zanpack(again);
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.err, "") << program;
  }
  EXPECT_EQ(Leftovers({"out.exe", "stripped.exe", "again.exe", "version.out"}),
            std::vector<std::string>{});
}

TEST_F(ZanpackBuildTest, StripWithoutStripFailsAndWritesNothing) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 32));
  std::vector<std::string> args = WorkableArgs({"--strip"});
  args[2] = ZAN_FLASH_CLI;
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (root_ / "no-tools").c_str(), 1);
  const ToolRun run = Zanpack(args);
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("zanpack: build: --strip: cannot run strip (binutils): ", 0), 0u)
      << run.err;
  EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A release that refuses every modem (no country) or tells every modem it needs no update (no
// main model, models not ignored) is made only when that is said to be meant.
TEST_F(ZanpackBuildTest, ReleasesThatCannotWorkAreRefusedUnlessMeant) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 9));
  const struct {
    std::vector<std::string> more;
    int status;
    const char* says;
  } cases[] = {
      {{"--main-model", "ZQ3M56"}, 2, "add --country INDEX (or --allow-empty-countries"},
      {{"--country", "0"}, 2, "add --main-model TEXT or --ignore-model (or --allow-empty-model"},
      {{"--country", "0", "--main-model="}, 2, "--allow-empty-model"},
      {{}, 2, "--allow-empty-countries"},
      {{"--allow-empty-countries", "--main-model", "ZQ3M56"}, 0, ""},
      {{"--country", "0", "--ignore-model"}, 0, ""},
      {{"--country=0", "--allow-empty-model"}, 0, ""},
      {{"--country", "0", "--allow-empty-model=yes"}, 2, "takes no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.more));
    const ToolRun run = Zanpack(BuildArgs(c.more));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(fs::exists(root_ / "out.exe"), c.status == 0);
    if (c.status != 0) {
      EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("(try --help)"), std::string::npos) << run.err;
    }
    fs::remove(root_ / "out.exe");
  }
}

// An OUT that exists and is not a regular file is refused before any work and left as it was;
// a regular OUT is replaced, not written into (a hard link to it keeps the old bytes).
TEST_F(ZanpackBuildTest, OutThatIsNoRegularFileIsLeftAlone) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(2000, 10));
  WriteFile(root_ / "target", "target");
  fs::create_symlink(root_ / "target", root_ / "link");
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(root_ / "folder");
  std::vector<std::string> outs = {"link", "fifo", "folder"};
  // A device node of our own, where this machine lets us make one (never a real one).
  if (::mknod((root_ / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    outs.push_back("null");
  } else {
    // The other kinds of OUT are still tested; the message merely records that this one was left
    // out.
    std::printf("[ SKIPPED  ] no device node as OUT: mknod is not allowed here\n");
  }
  for (const std::string& out : outs) {
    SCOPED_TRACE(out);
    // symlink_status looks at the link itself. Following it would report the target's type and
    // miss a link that had been replaced by a file.
    const fs::file_type type = fs::symlink_status(root_ / out).type();
    std::vector<std::string> args = WorkableArgs();
    args[8] = (root_ / out).string();
    const ToolRun run = Zanpack(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(args[8] + " exists and is "), std::string::npos) << run.err;
    EXPECT_EQ(fs::symlink_status(root_ / out).type(), type);
  }
  // The build must not write through the symbolic link either.
  EXPECT_EQ(ReadFile(root_ / "target"), "target");
  EXPECT_EQ(Leftovers({"fifo", "folder", "link", "null", "target"}), std::vector<std::string>{});

  WriteFile(root_ / "out.exe", "old");
  // Both names now refer to the same file. Writing into out.exe would change old-link too, while
  // putting a new file in its place leaves the old bytes there.
  fs::create_hard_link(root_ / "out.exe", root_ / "old-link");
  ASSERT_EQ(Zanpack(WorkableArgs()).status, 0);
  EXPECT_EQ(ReadFile(root_ / "old-link"), "old");
  EXPECT_EQ(ReadFile(root_ / "out.exe").substr(0, program_.size()), program_);
}

// A full disk, in the scratch folder or at OUT, is an error naming the file and the reason:
// nothing is written, an old OUT stays, no temporary file is left.
TEST_F(ZanpackBuildTest, AFullDiskWritesNoRelease) {
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(3000, 11));
  WriteFile(root_ / "big.hex", MakeHexImage(300000, 12));
  const struct {
    const char* what;
    std::vector<std::string> more;
    const char* names;
  } cases[] = {
      // The release is larger than 30000 bytes, the image files are not.
      {"at OUT", {}, "cannot write "},
      // The image's copy in the scratch folder is larger than 100000 bytes.
      {"in the scratch folder", {"--boot", (root_ / "big.hex").string()}, "zanpack-build-"},
  };
  for (const auto& c : cases) {
    // Each failure runs with no earlier release and then over one, to show both that no partial
    // file appears and that an old file survives.
    for (const bool existed : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (existed ? ", over an old release" : ""));
      if (existed) {
        WriteFile(root_ / "out.exe", "old");
      }
      // At 30000 bytes the 3000-byte image fits, but the program and sound together are already
      // 5018 + 27958 = 32976, so the output fails. At 100000 the copy of the 300000-byte boot
      // image fails first.
      const ToolRun run = Zanpack(WorkableArgs(c.more), c.more.empty() ? 30000 : 100000);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
      EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
      if (c.more.empty()) {
        EXPECT_NE(run.err.find((root_ / "out.exe").string()), std::string::npos) << run.err;
      }
      EXPECT_EQ(existed ? ReadFile(root_ / "out.exe") : std::string(), existed ? "old" : "");
      EXPECT_EQ(fs::exists(root_ / "out.exe"), existed);
      EXPECT_EQ(Leftovers({"big.hex", "out.exe"}), std::vector<std::string>{});
      fs::remove(root_ / "out.exe");
    }
  }
}

// SIGINT or SIGTERM in the middle of a large build ends zanpack by that signal, and its
// temporary files (the scratch folder with the image's copy, the output's temporary file) are
// gone.
TEST_F(ZanpackBuildTest, InterruptedBuildLeavesNoTemporaryFiles) {
  // 12 MiB of text keeps the build busy long enough for the signal to arrive in the middle.
  WriteFile(root_ / "AK_ZAN_K.HEX", MakeHexImage(12 * 1024 * 1024, 13));
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    std::string out_name;
    std::string err_name;
    const pid_t pid = Start(WorkableArgs(), out_name, err_name);
    // Waits until a temporary file exists, then interrupts.
    bool seen = false;
    // Gives up after 200000 tries with a pause of 100 microseconds each, at least 20 seconds, so a
    // build that makes no temporary file can't hang the test.
    for (int i = 0; i < 200000 && !seen; ++i) {
      for (const std::string& name : Leftovers()) {
        // The first prefix is the scratch folder's, the second that of the output's temporary
        // file, which lies beside OUT. Either shows that there is something to clean up.
        seen = seen || name.rfind("zanpack-build-", 0) == 0 || name.rfind(".out.exe.", 0) == 0;
      }
      if (!seen) {
        ::usleep(100);
      }
    }
    ASSERT_TRUE(seen) << "no temporary file appeared";
    ::kill(pid, signal_number);
    const ToolRun run = Finish(pid, out_name, err_name);
    // The process has to die of the signal itself. A cleanup that ended with an ordinary exit code
    // such as 130 would leave signal at 0 and fail here.
    EXPECT_EQ(run.signal, signal_number) << "exit " << run.status << ": " << run.err;
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root_ / "out.exe"));
  }
}

// SoundProblem() returns the reason for a refusal, or an empty text for a clip that is accepted.
// The generated clip must pass it, and small changes to that clip must not.
TEST(SoundClip, GeneratedClipIsAValidWaveOfTheFixedSize) {
  const std::string clip = GeneratedSoundClip();
  ASSERT_EQ(clip.size(), static_cast<std::size_t>(kSoundSize));
  EXPECT_EQ(SoundProblem(clip), "");
  EXPECT_EQ(clip.substr(0, 4), "RIFF");
  EXPECT_EQ(clip.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(clip.substr(36, 4), "data");
  // Channel count and sample width are 16-bit little-endian fields, so their low bytes at offsets
  // 22 and 34 hold the small values.
  EXPECT_EQ(clip[22], 1);  // mono
  EXPECT_EQ(clip[34], 8);  // 8 bits
  // A tone, then silence.
  EXPECT_NE(clip.substr(44, 2000), std::string(2000, '\x80'));
  // Samples of 8 bits are unsigned, so silence is the middle value 0x80 and not 0.
  EXPECT_EQ(clip.substr(clip.size() - 1000), std::string(1000, '\x80'));

  std::string wrong_size_field = clip;
  // Clears the low byte of the RIFF size. For 27958 bytes that field is 27950, or 0x6D2E, and
  // becomes 0x6D00, which no longer agrees with the length.
  wrong_size_field[4] = 0;
  EXPECT_NE(SoundProblem(wrong_size_field), "");
  EXPECT_NE(SoundProblem(clip + "x"), "");
  // Far shorter than the header, so the length has to be checked before any field is read.
  EXPECT_NE(SoundProblem("RIFF"), "");
}

}  // namespace
}  // namespace zan::zanpack
