// zanpack compress IN OUT and zanpack expand IN [OUT]: the command lines of the LZ library's
// compress and decompress (the work itself is in lz_commands.cpp).

#include <cstdio>
#include <optional>

#include "payload/own_texts.h"
#include "payload/terminal_text.h"
#include "tools/zanpack/commands.h"
#include "tools/zanpack/lz_commands.h"

namespace zan::zanpack {

namespace {

bool HasEmptyName(const Args& args) {
  for (const std::string& arg : args) {
    if (arg.empty()) {
      return true;
    }
  }
  return false;
}

// Reports a failure on stderr and a success on stdout. File names may hold control bytes, so the
// line is escaped before it is printed.
void Print(const char* verb, const char* command, const std::string& in,
           const LZCommandOutcome& outcome) {
  if (!outcome.ok) {
    PrintError(std::string(command) + ": " + outcome.message);
    return;
  }
  // The name comes from the outcome, not from the arguments, because expand may run without OUT.
  const std::string line = std::string(verb) + " " + in + " into " + outcome.dest + ": " +
                           std::to_string(outcome.bytes) + " bytes";
  std::printf("%s\n", EscapeControlBytes(line).c_str());
}

}  // namespace

int RunCompress(const Args& given) {
  Args args;
  if (const std::optional<std::string> problem = CommandOperands(given, args)) {
    return UsageError("compress: " + *problem);
  }
  if (args.size() != 2 || HasEmptyName(args)) {
    return UsageError(Say(OwnText::kPackUsageCompress));
  }
  const LZCommandOutcome outcome = CompressFile(args[0], args[1]);
  Print("compressed", "compress", args[0], outcome);
  return outcome.ok ? kExitOk : kExitFailed;
}

int RunExpand(const Args& given) {
  Args args;
  if (const std::optional<std::string> problem = CommandOperands(given, args)) {
    return UsageError("expand: " + *problem);
  }
  if (args.empty() || args.size() > 2 || HasEmptyName(args)) {
    return UsageError(Say(OwnText::kPackUsageExpand));
  }
  const LZCommandOutcome outcome =
      ExpandFile(args[0], args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt);
  Print("expanded", "expand", args[0], outcome);
  return outcome.ok ? kExitOk : kExitFailed;
}

}  // namespace zan::zanpack
