// zanpack: the vendor's tool around the flash utility's program file. One function per command,
// found through the table below.

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "payload/terminal_text.h"
#include "platform/file.h"
#include "platform/option_table.h"
#include "tools/zanpack/cleanup.h"
#include "tools/zanpack/commands.h"
#include "zan_version.h"

namespace zan::zanpack {

namespace {

// Ties the word typed on the command line to its handler. run gets the arguments after that word,
// and its return value becomes the exit status of the process.
struct Command {
  const char* name;
  int (*run)(const Args& args);
};

// A new command needs an entry here and a paragraph in kHelp. Main compares the names one by one,
// so the order has no effect while the names differ.
constexpr Command kCommands[] = {
    {"build", RunBuild},
    {"info", RunInfo},
    {"compress", RunCompress},
    {"expand", RunExpand},
};

constexpr const char kHelp[] =
    "Usage: zanpack COMMAND [ARGUMENTS]\n"
    "\n"
    "Builds and inspects the program file of the ZAN 56K q3 flash utility, and compresses and\n"
    "expands the LZ archive members it carries.\n"
    "\n"
    "Commands:\n"
    "  build --program FILE --main HEX [--boot HEX] [--sound WAV] --ati3 TEXT\n"
    "        [--main-model TEXT] [--boot-model TEXT] [--ignore-model] [--built-for TEXT]\n"
    "        [--language en|de|fr|it|es] [--country INDEX]... [--allow-empty-countries]\n"
    "        [--allow-empty-model] [--strip] -o OUT\n"
    "      Checks every Intel HEX record of the images (syntax, checksum, end record),\n"
    "      compresses each image into an LZ member and writes FILE, the sound, the members\n"
    "      and the configuration trailer to OUT, with FILE's permissions. The sound must be a\n"
    "      RIFF WAVE of exactly 27958 bytes; without --sound a built-in clip is used. Texts\n"
    "      longer than their field are refused. A release without --country refuses every\n"
    "      modem, one without --main-model (and without --ignore-model) tells every modem it\n"
    "      needs no update: both are refused unless --allow-empty-countries or\n"
    "      --allow-empty-model says so. A program with debug sections (one straight from a\n"
    "      development build) is warned about, with how much smaller a stripped one would\n"
    "      make the release; --strip builds from a copy stripped with strip(1). Options\n"
    "      take their value as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "  info FILE\n"
    "      Prints the configuration held in FILE's trailer, then the header of each member\n"
    "      (name, sizes, date, version); control characters are shown as \\xNN. A file that is\n"
    "      not a release is refused with the reason, and nothing of it is printed.\n"
    "\n"
    "  compress IN OUT\n"
    "      Compresses the file IN into the LZ member OUT; the member stores IN's name (its\n"
    "      first 12 characters) and modification time. A file that already is a member is\n"
    "      copied unchanged.\n"
    "\n"
    "  expand IN [OUT]\n"
    "      Expands the LZ member IN into OUT, which gets the modification time stored in the\n"
    "      member; a plain file is copied unchanged. Without OUT the name stored in the member\n"
    "      is used, in IN's folder, if it is a plain file name (no path, no control character,\n"
    "      not starting with a dot; its Windows-1252 letters are written in UTF-8); otherwise\n"
    "      name OUT. When IN does not exist, its compressed name (the last character of the\n"
    "      extension replaced by '~') is tried. A member whose stream ends before, or runs\n"
    "      past, the size its header gives is damaged: OUT is not written.\n"
    "\n"
    "  Every output is written under a temporary name beside OUT and renamed over it only\n"
    "  when complete: a full disk, an error or Ctrl-C leaves OUT as it was. An OUT that\n"
    "  exists and is not a regular file (a device, a FIFO, a folder, a symbolic link) is\n"
    "  refused, and so is an OUT that is IN under another name.\n"
    "\n"
    "Options:\n";

constexpr const char kHelpTail[] =
    "\n"
    "Exit status: 0 done, 1 the command failed (the reason on stderr), 2 bad usage.\n";

enum OptionId { kHelpOption, kVersion };

constexpr platform::OptionRow kOptions[] = {
    {kHelpOption, 'h', "help", nullptr, "show this text"},
    {kVersion, 'V', "version", nullptr, "show the version"},
};

int PrintHelp() {
  std::fputs((kHelp + platform::OptionTable(kOptions).Help() + kHelpTail).c_str(), stdout);
  return kExitOk;
}

}  // namespace

// Messages name files and stored texts: their control bytes reach the terminal escaped.
void PrintError(const std::string& message) {
  std::fprintf(stderr, "zanpack: %s\n", EscapeControlBytes(message).c_str());
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s\n",
               Say(OwnText::kUsageTryHelp, {"zanpack", EscapeControlBytes(message)}).c_str());
  return kExitUsage;
}

int ReportingFailure(const char* command, const std::function<int()>& work) {
  try {
    return work();
  } catch (const platform::FileError& error) {
    std::fflush(stdout);
    PrintError(std::string(command) + ": " + FileErrorText(error));
    return kExitFailed;
  } catch (const std::exception& error) {
    std::fflush(stdout);
    PrintError(std::string(command) + ": " + error.what());
    return kExitFailed;
  }
}

std::optional<std::string> CommandOperands(const Args& args, Args& operands) {
  platform::ParsedArguments parsed =
      platform::OptionTable(kOptions).Parse(args, platform::Operands::kKept);
  operands = std::move(parsed.operands);
  if (parsed.error) {
    return UsageProblemText(parsed);
  }
  if (!parsed.options.empty()) {
    return Say(OwnText::kPackGoesBeforeCommand, {parsed.options.front().name});
  }
  return std::nullopt;
}

int Main(int argc, char** argv) {
  const Args given(argv + 1, argv + argc);
  // -h or --help anywhere, a command's own options among them, asks for the help.
  if (platform::OptionTable(kOptions)
          .Parse(given, platform::Operands::kWithOthers)
          .Has(kHelpOption)) {
    return PrintHelp();
  }
  const platform::ParsedArguments parsed =
      platform::OptionTable(kOptions).Parse(given, platform::Operands::kFirstEnds);
  if (parsed.error) {
    return UsageError(UsageProblemText(parsed));
  }
  if (parsed.Has(kVersion)) {
    std::printf("zanpack %s\n", kZanVersion);
    return kExitOk;
  }
  InstallCleanupOnSignals();
  if (parsed.operands.empty()) {
    return UsageError(Say(OwnText::kPackNoCommand));
  }
  const std::string name = parsed.operands.front();
  const Args args(parsed.operands.begin() + 1, parsed.operands.end());
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return command.run(args);
    }
  }
  return UsageError(Say(OwnText::kPackUnknownCommand, {name}));
}

}  // namespace zan::zanpack

int main(int argc, char** argv) {
  return zan::zanpack::Main(argc, argv);
}
