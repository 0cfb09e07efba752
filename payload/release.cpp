#include "payload/release.h"

#include <utility>

#include "payload/config.h"
#include "payload/file_error_text.h"
#include "payload/layout.h"
#include "payload/own_texts.h"
#include "payload/trailer.h"

namespace zan {

std::optional<TrailerBytes> ReadTrailerBytes(platform::File& file) {
  TrailerBytes bytes{};
  const std::int64_t at = file.Size() - kTrailerSize;
  std::size_t done = 0;
  while (at >= 0 && done < bytes.size()) {
    const std::size_t got =
        file.ReadAt(bytes.data() + done, bytes.size() - done, at + static_cast<std::int64_t>(done));
    if (got == 0) {
      return std::nullopt;
    }
    done += got;
  }
  return at >= 0 ? std::optional<TrailerBytes>(bytes) : std::nullopt;
}

std::string WhyNotARelease(platform::File& file) {
  const std::int64_t eof = file.Size();
  if (eof < kTrailerSize) {
    return Say(OwnText::kWhyTooShort, {std::to_string(eof)});
  }
  std::optional<TrailerBytes> bytes;
  try {
    bytes = ReadTrailerBytes(file);
  } catch (const platform::FileError& error) {
    return Say(OwnText::kWhyUnreadable, {SystemErrorText(error.error_number())});
  }
  if (!bytes) {
    return Say(OwnText::kWhyEndedEarly);
  }
  TTrailerConfig config;
  try {
    config = DecodeTrailer(*bytes);
  } catch (const EIntOverflow&) {
    return Say(OwnText::kWhyHugeMember);
  }
  if (!SoundStretch(eof, config.BootLength, config.MainLength)) {
    return Say(OwnText::kWhyDoNotFit, {std::to_string(config.BootLength),
                                       std::to_string(config.MainLength), std::to_string(eof)});
  }
  if (config.ATI3Response.empty()) {
    return Say(OwnText::kWhyNoProduct);
  }
  return std::string();
}

namespace {

struct HeldRelease {
  std::string name;
  platform::File file;
};

HeldRelease& Held() {
  static HeldRelease held;
  return held;
}

}  // namespace

platform::File SealedRelease(platform::File& file) {
  if (file.IsSealed()) {
    return std::move(file);
  }
  std::int64_t from = 0;
  if (const std::optional<TrailerBytes> bytes = ReadTrailerBytes(file)) {
    try {
      const TTrailerConfig config = DecodeTrailer(*bytes);
      if (const std::optional<Stretch> sound =
              SoundStretch(file.Size(), config.BootLength, config.MainLength)) {
        from = sound->start;
      }
    } catch (const EIntOverflow&) {
      // Lengths no release has: the whole file, which fails in the copy as it would have.
    }
  }
  return file.SealedCopy(from);
}

platform::File& TakeRelease(const std::string& path) {
  HeldRelease& held = Held();
  if (held.file.is_open() && held.name == path) {
    return held.file;
  }
  held.file = platform::File();
  held.name.clear();
  platform::File opened = platform::File::OpenRead(path);
  held.file = SealedRelease(opened);
  held.name = path;
  return held.file;
}

platform::File* OpenedRelease(const std::string& path) {
  try {
    return &TakeRelease(path);
  } catch (const platform::FileError&) {
    return nullptr;
  }
}

void CloseRelease() noexcept {
  Held().file = platform::File();
  Held().name.clear();
}

std::string WhyNotARelease(const std::string& path) {
  try {
    const platform::FileType type = platform::TypeOf(path);
    if (type != platform::FileType::kRegular) {
      return FileReasonText(type == platform::FileType::kFolder
                                ? platform::FileReason::kItIsFolder
                                : platform::FileReason::kItIsNotRegular);
    }
    platform::File file = platform::File::OpenRead(path);
    return WhyNotARelease(file);
  } catch (const platform::FileError& error) {
    return error.error_number() == 0 ? FileErrorText(error) : SystemErrorText(error.error_number());
  }
}

}  // namespace zan
