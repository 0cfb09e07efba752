// zanpack compress IN OUT and zanpack expand IN [OUT]: the LZ library's compress and decompress
// on the command line. The library writes into a temporary file beside OUT that replaces OUT
// only when it is complete: a full disk, a damaged member or an interruption leaves OUT as it
// was.

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "lz/lz.h"
#include "payload/terminal_text.h"
#include "platform/file.h"
#include "tools/zanpack/commands.h"
#include "tools/zanpack/output_file.h"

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

// A failure of the file layer on the temporary file is told with the name the user gave.
std::string Message(const std::exception& error, const std::optional<OutputFile>& out) {
  const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
  if (file_error != nullptr && out &&
      platform::AbsolutePath(file_error->path()) == platform::AbsolutePath(out->temporary())) {
    return "cannot write " + out->dest() + ": " + std::strerror(file_error->error_number());
  }
  return error.what();
}

void PrintDone(const char* verb, const std::string& in, const std::string& out,
               std::int32_t bytes) {
  const std::string line =
      std::string(verb) + " " + in + " into " + out + ": " + std::to_string(bytes) + " bytes";
  std::printf("%s\n", EscapeControlBytes(line).c_str());
}

// The UncompressedSize of a member, or nothing for a plain file.
std::optional<std::int32_t> ExpectedSize(const std::string& source) {
  platform::File file = platform::File::OpenRead(source);
  lz::HeaderBytes header{};
  if (!lz::IsLZMember(file, header)) {
    return std::nullopt;
  }
  return lz::TLZHeader::Decode(header).UncompressedSize;
}

int Compress(const std::string& in, const std::string& out_name) {
  std::optional<OutputFile> out;
  try {
    lz::CheckNotSameFile(in, out_name);
    out.emplace(out_name);
    const std::int32_t result = lz::LZCompressFile(in, out->temporary(), nullptr, nullptr);
    out->Commit(out->DefaultMode());
    PrintDone("compressed", in, out_name, result);
    return kExitOk;
  } catch (const std::exception& error) {
    PrintError("compress: " + Message(error, out));
    return kExitFailed;
  }
}

int Expand(const std::string& in, const std::optional<std::string>& out_name) {
  std::optional<OutputFile> out;
  try {
    std::string source;
    std::string dest;
    if (out_name) {
      source = lz::LZResolveSource(in);
      dest = *out_name;
    } else {
      lz::LZAutoNames names;
      try {
        names = lz::LZDecompressAutoNames(in);
      } catch (const lz::EQuarnLZStoredName& error) {
        PrintError("expand: " + std::string(error.what()) +
                   "; name the output: zanpack expand IN OUT");
        return kExitFailed;
      }
      if (names.dest.empty()) {
        PrintError("expand: " + in + " stores no name; name the output: zanpack expand IN OUT");
        return kExitFailed;
      }
      source = names.source;
      dest = names.dest;
    }
    lz::CheckNotSameFile(source, dest);
    const std::optional<std::int32_t> expected = ExpectedSize(source);
    out.emplace(dest);
    std::int32_t result = 0;
    try {
      result = lz::LZDecompressFile(source, out->temporary(), nullptr, nullptr);
    } catch (const lz::EQuarnLZError& error) {
      if (dynamic_cast<const lz::EQuarnLZCompress*>(&error) != nullptr) {
        throw;
      }
      PrintError("expand: " + source + ": " + error.what() + "; " + dest + " is not written");
      return kExitFailed;
    }
    if (expected && result != *expected) {
      PrintError("expand: " + source + " is damaged: its stream ends after " +
                 std::to_string(result) + " of the " + std::to_string(*expected) +
                 " bytes its header gives; " + dest + " is not written");
      return kExitFailed;
    }
    out->Commit(out->DefaultMode());
    PrintDone("expanded", in, dest, result);
    return kExitOk;
  } catch (const std::exception& error) {
    PrintError("expand: " + Message(error, out));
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
  return Compress(args[0], args[1]);
}

int RunExpand(const Args& args) {
  if (HasOption(args)) {
    return UsageError("expand takes no options");
  }
  if (args.empty() || args.size() > 2 || HasEmptyName(args)) {
    return UsageError("usage: zanpack expand IN [OUT]");
  }
  return Expand(args[0], args.size() == 2 ? std::optional<std::string>(args[1]) : std::nullopt);
}

}  // namespace zan::zanpack
