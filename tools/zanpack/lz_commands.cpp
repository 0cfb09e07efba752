#include "tools/zanpack/lz_commands.h"

#include <exception>

#include "lz/lz.h"
#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "platform/file.h"
#include "tools/zanpack/output_file.h"

namespace zan::zanpack {

namespace {

// A failure of the file layer on the temporary file is told with the name the user gave.
std::string Message(const std::exception& error, const std::optional<OutputFile>& out) {
  const auto* file_error = dynamic_cast<const platform::FileError*>(&error);
  if (file_error != nullptr && out &&
      platform::AbsolutePath(file_error->path()) == platform::AbsolutePath(out->temporary())) {
    return FileErrorText(
        platform::FileError(platform::FileAction::kWrite, out->dest(), file_error->error_number()));
  }
  return file_error != nullptr ? FileErrorText(*file_error) : std::string(error.what());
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

LZCommandOutcome Failed(const std::string& message) {
  LZCommandOutcome outcome;
  outcome.message = message;
  return outcome;
}

LZCommandOutcome Done(const std::string& dest, std::int32_t bytes) {
  LZCommandOutcome outcome;
  outcome.ok = true;
  outcome.dest = dest;
  outcome.bytes = bytes;
  return outcome;
}

}  // namespace

LZCommandOutcome CompressFile(const std::string& in, const std::string& out_name) {
  std::optional<OutputFile> out;
  try {
    lz::CheckNotSameFile(in, out_name);
    out.emplace(out_name);
    const std::int32_t result = lz::LZCompressFile(in, out->temporary(), nullptr, nullptr);
    out->Commit(out->DefaultMode());
    return Done(out_name, result);
  } catch (const std::exception& error) {
    return Failed(Message(error, out));
  }
}

LZCommandOutcome ExpandFile(const std::string& in, const std::optional<std::string>& out_name) {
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
        return Failed(Say(OwnText::kPackNameTheOutput, {error.what()}));
      }
      if (names.dest.empty()) {
        return Failed(Say(OwnText::kPackStoresNoName, {in}));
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
      return Failed(Say(OwnText::kPackNotWritten, {source, error.what(), dest}));
    }
    if (expected && result != *expected) {
      return Failed(Say(OwnText::kPackDamaged,
                        {source, std::to_string(result), std::to_string(*expected), dest}));
    }
    out->Commit(out->DefaultMode());
    return Done(dest, result);
  } catch (const std::exception& error) {
    return Failed(Message(error, out));
  }
}

}  // namespace zan::zanpack
