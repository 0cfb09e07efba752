// zanpack compress IN OUT and zanpack expand IN [OUT]: the LZ library's Compress and
// Decompress on the command line.

#include <cstdio>
#include <exception>

#include "lz/lz.h"
#include "tools/zanpack/commands.h"

namespace zan::zanpack {

namespace {

bool HasOption(const Args& args) {
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      return true;
    }
  }
  return false;
}

bool HasEmptyName(const Args& args) {
  for (const std::string& arg : args) {
    if (arg.empty()) {
      return true;
    }
  }
  return false;
}

// Runs one library operation, turning its failures into one line on stderr. On success prints
// what was written where.
int RunOperation(lz::LZObj& object, bool compress) {
  std::string written_to = object.DestName;
  if (!compress) {
    // Expanding names its destination, also the one it derived, in the first report.
    object.ReportProc = [&written_to](lz::TLZReportRec& rec, std::int32_t count) {
      if (count == -1) {
        written_to = rec.FileName;
      }
    };
  }
  try {
    const std::int32_t result = compress ? object.Compress() : object.Decompress();
    if (result < 0) {
      PrintError("nothing was written");
      return kExitFailed;
    }
    std::printf("%s %s into %s: %d bytes\n", compress ? "compressed" : "expanded",
                object.SourceName.c_str(), written_to.c_str(), static_cast<int>(result));
    return kExitOk;
  } catch (const std::exception& error) {
    PrintError(error.what());
    return kExitFailed;
  }
}

}  // namespace

int RunCompress(const Args& args) {
  if (HasOption(args)) {
    return UsageError("compress takes no options");
  }
  if (args.size() != 2 || HasEmptyName(args)) {
    return UsageError("usage: zanpack compress IN OUT");
  }
  lz::LZObj object(args[0], args[1]);
  return RunOperation(object, true);
}

int RunExpand(const Args& args) {
  if (HasOption(args)) {
    return UsageError("expand takes no options");
  }
  if (args.empty() || args.size() > 2 || HasEmptyName(args)) {
    return UsageError("usage: zanpack expand IN [OUT]");
  }
  lz::LZObj object(args[0], args.size() == 2 ? args[1] : std::string());
  return RunOperation(object, false);
}

}  // namespace zan::zanpack
