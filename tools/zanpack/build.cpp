// zanpack build: a program file with its payload (sound, LZ members of the firmware images)
// and the configuration trailer.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/intel_hex.h"
#include "payload/own_texts.h"
#include "payload/trailer.h"
#include "platform/file.h"
#include "platform/option_table.h"
#include "tools/zanpack/cleanup.h"
#include "tools/zanpack/commands.h"
#include "tools/zanpack/output_file.h"
#include "tools/zanpack/program_strip.h"
#include "tools/zanpack/sound_clip.h"

namespace zan::zanpack {

namespace {

// A failure with its message for stderr.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BuildOptions {
  std::string program;
  std::string main_hex;
  std::optional<std::string> boot_hex;
  std::optional<std::string> sound;
  std::optional<std::string> ati3;
  std::string main_model;
  std::string boot_model;
  bool ignore_model = false;
  bool allow_empty_countries = false;
  bool allow_empty_model = false;
  bool strip = false;  // build from a stripped copy of the program
  std::string built_for;
  std::uint8_t language = 0;
  std::vector<int> countries;
  std::string out;
};

// Reads at most the size the file had when opened. Read may return less than asked, hence the
// loop; if the file has shrunk meanwhile, the result is cut to the bytes that came.
std::string ReadWhole(const std::string& path) {
  platform::File file = platform::File::OpenRead(path);
  std::string bytes;
  const std::int64_t size = file.Size();
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = file.Read(bytes.data() + done, bytes.size() - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

// Accepts one or two decimal digits with a value below kCountries, so "7" and "07" both give 7,
// while "", "+7" and "123" are refused. Two digits reach 99 at most, so the sum cannot overflow.
std::optional<int> ParseCountry(const std::string& text) {
  if (text.empty() || text.size() > 2) {
    return std::nullopt;
  }
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value < kCountries ? std::optional<int>(value) : std::nullopt;
}

// The position in kCodes is the number stored in the trailer ("de" gives 1), so the order of the
// table is part of the file format. The match is exact: "DE" is refused.
std::optional<std::uint8_t> ParseLanguage(const std::string& text) {
  static const char* const kCodes[] = {"en", "de", "fr", "it", "es"};
  for (std::uint8_t i = 0; i < 5; ++i) {
    if (text == kCodes[i]) {
      return i;
    }
  }
  return std::nullopt;
}

enum BuildOption {
  kProgram,
  kMain,
  kBoot,
  kSound,
  kAti3,
  kMainModel,
  kBootModel,
  kIgnoreModel,
  kBuiltFor,
  kLanguage,
  kCountry,
  kAllowEmptyCountries,
  kAllowEmptyModel,
  kStrip,
  kOut,
};

// The options of zanpack build (zanpack's --help shows them in the command's synopsis).
constexpr platform::OptionRow kBuildOptions[] = {
    {kProgram, '\0', "program", "FILE", nullptr},
    {kMain, '\0', "main", "HEX", nullptr},
    {kBoot, '\0', "boot", "HEX", nullptr},
    {kSound, '\0', "sound", "WAV", nullptr},
    {kAti3, '\0', "ati3", "TEXT", nullptr},
    {kMainModel, '\0', "main-model", "TEXT", nullptr},
    {kBootModel, '\0', "boot-model", "TEXT", nullptr},
    {kIgnoreModel, '\0', "ignore-model", nullptr, nullptr},
    {kBuiltFor, '\0', "built-for", "TEXT", nullptr},
    {kLanguage, '\0', "language", "en|de|fr|it|es", nullptr},
    {kCountry, '\0', "country", "INDEX", nullptr},
    {kAllowEmptyCountries, '\0', "allow-empty-countries", nullptr, nullptr},
    {kAllowEmptyModel, '\0', "allow-empty-model", nullptr, nullptr},
    {kStrip, '\0', "strip", nullptr, nullptr},
    {kOut, 'o', nullptr, "OUT", nullptr},
};

// Parses the arguments; a usage problem comes back as its message.
std::optional<std::string> ParseOptions(const Args& args, BuildOptions& options) {
  const platform::ParsedArguments parsed = platform::OptionTable(kBuildOptions).Parse(args);
  if (parsed.error) {
    return UsageProblemText(parsed);
  }
  options.ignore_model = parsed.Has(kIgnoreModel);
  options.allow_empty_countries = parsed.Has(kAllowEmptyCountries);
  options.allow_empty_model = parsed.Has(kAllowEmptyModel);
  options.strip = parsed.Has(kStrip);
  // The valued options: --country as often as wanted, the others once.
  std::map<int, std::string> single;
  for (const platform::GivenOption& given : parsed.options) {
    if (given.id == kCountry) {
      const std::optional<int> country = ParseCountry(given.value);
      if (!country) {
        return Say(OwnText::kPackCountryIndex, {given.name, given.value});
      }
      options.countries.push_back(*country);
    } else if (given.id != kIgnoreModel && given.id != kAllowEmptyCountries &&
               given.id != kAllowEmptyModel && given.id != kStrip &&
               !single.emplace(given.id, given.value).second) {
      return Say(OwnText::kPackGivenTwice, {given.name});
    }
  }
  for (const auto& [id, name] : {std::pair<int, const char*>{kProgram, "--program"},
                                 {kMain, "--main"},
                                 {kAti3, "--ati3"},
                                 {kOut, "-o"}}) {
    if (single.count(id) == 0) {
      return Say(OwnText::kPackRequired, {name});
    }
  }
  options.program = single[kProgram];
  options.main_hex = single[kMain];
  options.ati3 = single[kAti3];
  options.out = single[kOut];
  if (single.count(kBoot) != 0) {
    options.boot_hex = single[kBoot];
  }
  if (single.count(kSound) != 0) {
    options.sound = single[kSound];
  }
  options.main_model = single[kMainModel];
  options.boot_model = single[kBootModel];
  options.built_for = single[kBuiltFor];
  if (single.count(kLanguage) != 0) {
    const std::optional<std::uint8_t> language = ParseLanguage(single[kLanguage]);
    if (!language) {
      return Say(OwnText::kPackLanguage, {single[kLanguage]});
    }
    options.language = *language;
  }
  // Releases that cannot work, unless they are meant.
  if (options.countries.empty() && !options.allow_empty_countries) {
    return Say(OwnText::kPackNoCountry);
  }
  if (options.main_model.empty() && !options.ignore_model && !options.allow_empty_model) {
    return Say(OwnText::kPackNoMainModel);
  }
  return std::nullopt;
}

// A text of the command line (UTF-8) as the trailer stores it, refused when it does not fit.
std::string TrailerText(const std::string& option, const std::string& text, std::size_t capacity) {
  const std::optional<std::string> bytes = Utf8ToWin1252(text);
  if (!bytes) {
    throw BuildError(Say(OwnText::kPackNotWin1252, {option}));
  }
  if (bytes->size() > capacity) {
    throw BuildError(Say(OwnText::kPackTextTooLong,
                         {option, std::to_string(bytes->size()), std::to_string(capacity)}));
  }
  return *bytes;
}

// A private folder for the intermediate files, removed with everything in it (also when SIGINT
// or SIGTERM ends the program).
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zanpack-build-XXXXXX";
    const SignalsBlocked blocked;  // registered before a handler could miss it
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw platform::FileError(platform::FileAction::kCreateFolderIn, pattern, errno);
    }
    folder_ = std::make_unique<Temporary>(pattern, true);
  }
  ~ScratchFolder() {
    for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
      (*file)->Remove();
    }
    folder_->Remove();
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A name in the folder; the file made under it is removed with the folder.
  std::string Add(const std::string& name) {
    // Registered before the file exists, so a signal just after its creation still removes it. A
    // name that was never created does no harm, since the result of unlink is ignored.
    files_.push_back(std::make_unique<Temporary>(folder_->path() + "/" + name, false));
    return files_.back()->path();
  }

 private:
  // Held by pointer because the name is known only after mkdtemp, and a Temporary can be neither
  // copied nor moved.
  std::unique_ptr<Temporary> folder_;
  std::vector<std::unique_ptr<Temporary>> files_;
};

// Warns about the lines of the image that the boot loader passes over: one line on stderr for
// each kind, with the first line that has it.
void WarnAboutSkippedLines(const std::string& hex_path, const IntelHexCheck& check) {
  for (const IntelHexNote& note : check.notes) {
    PrintError(Say(
        OwnText::kPackWarningLines,
        {hex_path, std::to_string(note.first_line), IntelHexNoteText(note.kind),
         note.lines > 1 ? Say(OwnText::kPackLines, {std::to_string(note.lines)}) : std::string()}));
  }
}

// Checks the Intel HEX image and makes the LZ member of it, byte for byte as it is. The member
// stores the image's file name (its first 12 characters) and modification time.
std::string MakeMember(const std::string& option, const std::string& hex_path) {
  const std::string text = ReadWhole(hex_path);
  const IntelHexCheck check = CheckIntelHex(text);
  if (!check.ok) {
    throw BuildError(hex_path + ":" + std::to_string(check.line) + ": " + check.reason);
  }
  WarnAboutSkippedLines(hex_path, check);
  ScratchFolder scratch;
  std::string name = platform::FileNamePart(hex_path);
  if (name.empty() || name == "member") {
    name = "image.hex";
  }
  const std::string source = scratch.Add(name);
  const std::string member = scratch.Add("member");
  {
    platform::File file = platform::File::Create(source);
    file.Write(text.data(), text.size());
    file.SetModificationTime(platform::FileModificationTime(hex_path));
    file.Close();
  }
  lz::LZCompressFile(source, member, nullptr, nullptr);
  std::string bytes = ReadWhole(member);
  if (bytes.size() > 0x7FFFFFFFU - kTrailerSize - kSoundSize) {
    throw BuildError(Say(OwnText::kPackMemberTooLarge, {option, hex_path}));
  }
  return bytes;
}

// A size for people: "821 KB", "12.6 MB".
std::string SizeText(std::int64_t bytes) {
  char text[32];
  if (bytes < 1000 * 1000) {
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>((bytes + 500) / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

// Writes OUT through a new file in its folder that replaces it only when complete.
void WriteOutput(const std::string& out_name, const std::string& bytes, mode_t mode) {
  OutputFile out(out_name);
  try {
    platform::File file = platform::File::Create(out.temporary());
    file.Write(bytes.data(), bytes.size());
    file.Close();
  } catch (const platform::FileError& error) {
    // Told with the name the user gave, not the temporary one.
    throw platform::FileError(platform::FileAction::kWrite, out_name, error.error_number());
  }
  out.Commit(mode);
}

int Build(const BuildOptions& options) {
  RefuseUnlessRegularOrMissing(options.out);  // before any work
  TTrailerConfig config;
  config.ATI3Response = TrailerText("--ati3", *options.ati3, kATI3ResponseCapacity);
  config.MainModel = TrailerText("--main-model", options.main_model, kModelCapacity);
  config.BootModel = TrailerText("--boot-model", options.boot_model, kModelCapacity);
  config.BuiltFor = TrailerText("--built-for", options.built_for, kBuiltForCapacity);
  config.IgnoreModel = options.ignore_model;
  config.Language = options.language;
  for (const int country : options.countries) {
    config.Countries[static_cast<std::size_t>(country)] = true;
  }

  struct stat program_stat {};
  if (::stat(options.program.c_str(), &program_stat) != 0) {
    throw platform::FileError(platform::FileAction::kOpen, options.program, errno);
  }
  if (!S_ISREG(program_stat.st_mode)) {
    throw BuildError(Say(OwnText::kPackNotRegular, {options.program}));
  }
  std::string program = ReadWhole(options.program);
  const std::int64_t debug_bytes = options.strip ? 0 : DebugSectionBytes(program);
  if (options.strip) {
    ScratchFolder scratch;
    const std::string copy = scratch.Add("program");
    StripCopy(options.program, copy);
    program = ReadWhole(copy);
  }

  std::string sound;
  if (options.sound) {
    sound = ReadWhole(*options.sound);
    const std::string problem = SoundProblem(sound);
    if (!problem.empty()) {
      throw BuildError(*options.sound + ": " + problem);
    }
  } else {
    sound = GeneratedSoundClip();
  }

  const std::string boot = options.boot_hex ? MakeMember("--boot", *options.boot_hex) : "";
  const std::string main = MakeMember("--main", options.main_hex);
  if (boot.size() + main.size() > 0x7FFFFFFFU - kTrailerSize - kSoundSize) {
    throw BuildError(Say(OwnText::kPackMembersTooLarge));
  }
  config.BootLength = static_cast<std::int32_t>(boot.size());
  config.MainLength = static_cast<std::int32_t>(main.size());
  const TrailerBytes trailer = EncodeTrailer(config);

  std::string file;
  file.reserve(program.size() + sound.size() + boot.size() + main.size() + trailer.size());
  file += program;
  file += sound;
  file += boot;
  file += main;
  file.append(reinterpret_cast<const char*>(trailer.data()), trailer.size());
  // The permissions of FILE, without set-user and set-group bits.
  WriteOutput(options.out, file, program_stat.st_mode & 0777);
  if (debug_bytes > 0) {
    const auto size = static_cast<std::int64_t>(file.size());
    PrintError("build: " +
               Say(OwnText::kPackDebugWarning, {options.program, SizeText(debug_bytes),
                                                SizeText(size), SizeText(size - debug_bytes)}));
  }
  return kExitOk;
}

}  // namespace

int RunBuild(const Args& args) {
  BuildOptions options;
  if (const std::optional<std::string> problem = ParseOptions(args, options)) {
    return UsageError("build: " + *problem);
  }
  return ReportingFailure("build", [&options] { return Build(options); });
}

}  // namespace zan::zanpack
