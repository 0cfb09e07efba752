// zanpack: the vendor's tool around the flash utility's program file. One function per command,
// found through the table below.

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/zanpack/commands.h"

namespace zan::zanpack {

namespace {

struct Command {
  const char* name;
  int (*run)(const Args& args);
};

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
    "        [--language en|de|fr|it|es] [--country INDEX]... -o OUT\n"
    "      Checks every Intel HEX record of the images (syntax, checksum, end record),\n"
    "      compresses each image into an LZ member and writes FILE, the sound, the members\n"
    "      and the configuration trailer to OUT, with FILE's permissions. The sound must be a\n"
    "      RIFF WAVE of exactly 27958 bytes; without --sound a built-in clip is used. Texts\n"
    "      longer than their field are refused.\n"
    "\n"
    "  info FILE\n"
    "      Prints the configuration held in FILE's trailer, then the header of each member\n"
    "      (name, sizes, date, version).\n"
    "\n"
    "  compress IN OUT\n"
    "      Compresses the file IN into the LZ member OUT; the member stores IN's name (its\n"
    "      first 12 characters) and modification time. A file that already is a member is\n"
    "      copied unchanged. An existing OUT is replaced.\n"
    "\n"
    "  expand IN [OUT]\n"
    "      Expands the LZ member IN into OUT, which gets the modification time stored in the\n"
    "      member; a plain file is copied unchanged. Without OUT the name stored in the member\n"
    "      is used, in IN's folder. When IN does not exist, its compressed name (the last\n"
    "      character of the extension replaced by '~') is tried. An existing OUT is replaced.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this text\n"
    "\n"
    "Exit status: 0 done, 1 the command failed (the reason on stderr), 2 bad usage.\n";

int PrintHelp() {
  std::fputs(kHelp, stdout);
  return kExitOk;
}

}  // namespace

void PrintError(const std::string& message) {
  std::fprintf(stderr, "zanpack: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "zanpack: %s (try 'zanpack --help')\n", message.c_str());
  return kExitUsage;
}

int Main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      return PrintHelp();
    }
  }
  if (args.empty()) {
    return UsageError("no command given");
  }
  const std::string name = args.front();
  args.erase(args.begin());
  for (const Command& command : kCommands) {
    if (name == command.name) {
      return command.run(args);
    }
  }
  return UsageError("unknown command '" + name + "'");
}

}  // namespace zan::zanpack

int main(int argc, char** argv) {
  return zan::zanpack::Main(argc, argv);
}
