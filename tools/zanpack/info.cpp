// zanpack info: the configuration in a program file's trailer, as the debug dump lists it, and
// the headers of the members it carries.

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/dump.h"
#include "payload/layout.h"
#include "payload/own_texts.h"
#include "payload/release.h"
#include "payload/release_contents.h"
#include "payload/terminal_text.h"
#include "payload/trailer.h"
#include "platform/file.h"
#include "tools/zanpack/commands.h"

namespace zan::zanpack {

namespace {

class InfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Trailer and header texts may hold control bytes: they reach the terminal (or the pipe)
// escaped.
void PrintLine(const std::string& win1252) {
  const std::string utf8 = EscapeControlBytes(Win1252ToUtf8(win1252));
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fputc('\n', stdout);
}

std::string DosDateText(std::uint32_t packed) {
  const unsigned date = packed >> 16;
  const unsigned time = packed & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", (date >> 9) + 1980,
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

// Prints the header of one member, then the size and SHA-256 of the image it expands to; a
// member that is none, or whose length does not agree with its header, is an error, found
// before anything of it is printed.
void PrintMember(platform::File& file, const char* label, OwnText what, const char* kind,
                 const std::optional<Stretch>& stretch, std::int32_t length) {
  if (length == 0) {
    PrintLine(std::string(label) + "none");
    return;
  }
  if (!stretch) {
    throw InfoError(Say(OwnText::kPackMemberOutside, {Say(what), std::to_string(length)}));
  }
  const std::string bytes = file.ReadBytesAt(stretch->start, lz::kHeaderSize);
  lz::HeaderBytes header_bytes{};
  if (bytes.size() == header_bytes.size()) {
    std::copy(bytes.begin(), bytes.end(), header_bytes.begin());
  }
  const lz::TLZHeader header = lz::TLZHeader::Decode(header_bytes);
  if (bytes.size() < header_bytes.size() || header_bytes[0] == 0 ||
      header.Signature != lz::kSignature) {
    throw InfoError(Say(OwnText::kPackMemberNotLz, {Say(what)}));
  }
  if (std::int64_t{lz::kHeaderSize} + header.CompressedSize != stretch->length) {
    throw InfoError(Say(OwnText::kPackMemberSizes,
                        {Say(what), std::to_string(stretch->length),
                         std::to_string(lz::kHeaderSize), std::to_string(header.CompressedSize)}));
  }
  ReleaseImage image;
  try {
    image = DigestMember(file, *stretch, kind);
  } catch (const std::exception& error) {
    throw InfoError(error.what());
  }
  PrintLine(std::string(label) + header.FileName);
  PrintLine("  Uncompressed = " + std::to_string(header.UncompressedSize));
  PrintLine("  Compressed   = " + std::to_string(header.CompressedSize));
  PrintLine("  File Date    = " + DosDateText(header.FileDate));
  PrintLine("  Version      = " + header.Version);
  PrintLine("  Image        = " + std::to_string(image.bytes) + " bytes");
  PrintLine("  SHA-256      = " + image.sha256);
}

int Info(const std::string& path) {
  // Nothing is printed from a file that is not a release: its "trailer" would be invented
  // values.
  const std::string not_a_release = WhyNotARelease(path);
  if (!not_a_release.empty()) {
    throw InfoError(Say(OwnText::kPackNotARelease, {path, not_a_release}));
  }
  platform::File file = platform::File::OpenRead(path);
  const std::string problem = WhyNotARelease(file);  // the file that was opened, once more
  if (!problem.empty()) {
    throw InfoError(Say(OwnText::kPackNotARelease, {path, problem}));
  }
  const std::int64_t eof = file.Size();
  const std::string tail = file.ReadBytesAt(eof - kTrailerSize, kTrailerSize);
  if (tail.size() != static_cast<std::size_t>(kTrailerSize)) {
    throw InfoError(Say(OwnText::kPackNoTrailer, {path}));
  }
  TrailerBytes bytes{};
  std::copy(tail.begin(), tail.end(), bytes.begin());
  const TTrailerConfig config = DecodeTrailer(bytes);
  for (const std::string& line : DumpLines(config)) {
    PrintLine(line);
  }
  PrintMember(file, "Boot Member  = ", OwnText::kPackBootCodeMember, "boot",
              BootStretch(eof, config.BootLength, config.MainLength), config.BootLength);
  PrintMember(file, "Main Member  = ", OwnText::kPackMainCodeMember, "main",
              MainStretch(eof, config.MainLength), config.MainLength);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace

int RunInfo(const Args& given) {
  Args args;
  if (const std::optional<std::string> problem = CommandOperands(given, args)) {
    return UsageError("info: " + *problem);
  }
  if (args.size() != 1) {
    return UsageError("info: " +
                      Say(args.empty() ? OwnText::kPackFileRequired : OwnText::kPackOneFile));
  }
  return ReportingFailure("info", [&args] { return Info(args[0]); });
}

}  // namespace zan::zanpack
