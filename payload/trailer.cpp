#include "payload/trailer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "payload/own_texts.h"
#include "payload/release.h"
#include "payload/temp_files.h"
#include "platform/file.h"
#include "platform/places.h"

namespace zan {

namespace {

constexpr std::size_t kCopyBlock = 2048;

std::int32_t DecodeLength(const TrailerBytes& bytes, int offset, const char* name) {
  // The lowest byte comes first: 10 27 00 00 in hex gives 0x2710, which is 10000. The casts widen
  // each byte before its shift, so a top byte of 0x80 or more does not run into a sign bit.
  const std::uint32_t value = static_cast<std::uint32_t>(bytes[offset]) |
                              static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
                              static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
                              static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
  if (value >= 0x80000000U) {
    throw EIntOverflow(std::string("Integer overflow: ") + name + " " + std::to_string(value) +
                       " in the configuration trailer");
  }
  return static_cast<std::int32_t>(value);
}

std::string DecodeText(const TrailerBytes& bytes, int offset, std::size_t capacity) {
  // The stored length is not relied on: a length byte of 60 in an 8-character field yields 8
  // characters, which keeps the read inside the field.
  const std::size_t length = std::min<std::size_t>(bytes[offset], capacity);
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset + 1, length);
}

void EncodeLength(TrailerBytes& bytes, int offset, std::int32_t value, const char* name) {
  if (value < 0) {
    throw std::invalid_argument(std::string(name) + " is negative");
  }
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, as DecodeLength expects: 10000 is stored as 10 27 00 00 in hex.
    bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

void EncodeText(TrailerBytes& bytes, int offset, const std::string& text, std::size_t capacity,
                const char* name) {
  if (text.size() > capacity) {
    throw std::invalid_argument(std::string(name) + " is longer than " + std::to_string(capacity) +
                                " characters");
  }
  // The length fits one byte because the capacities passed in are 50 at most. The bytes behind a
  // shorter text are not written here; they are zero because EncodeTrailer starts from a zeroed
  // array.
  bytes[offset] = static_cast<std::uint8_t>(text.size());
  std::memcpy(bytes.data() + offset + 1, text.data(), text.size());
}

// Removes the temporary trailer copy when ReadTrailer leaves, however it leaves.
class TrailerCopyGuard {
 public:
  TrailerCopyGuard() = default;
  ~TrailerCopyGuard() { RemoveTempFile(kTrailerCopyName); }
  TrailerCopyGuard(const TrailerCopyGuard&) = delete;
  TrailerCopyGuard& operator=(const TrailerCopyGuard&) = delete;
};

// The copy kept in memory: the last 193 bytes of the program's file, read where they lie.
bool ReadTrailerIntoMemory(RunConfig& config) {
  platform::File* program = OpenedRelease(config.ExeName);
  if (program == nullptr) {
    return false;
  }
  const std::int64_t size = program->Size();
  if (size < kTrailerSize) {
    return false;
  }
  TrailerBytes bytes{};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t got = program->ReadAt(bytes.data() + done, bytes.size() - done,
                                            size - kTrailerSize + static_cast<std::int64_t>(done));
    if (got == 0) {
      return false;
    }
    done += got;
  }
  config.TrailerBuffer = bytes;
  return true;
}

}  // namespace

bool ReadTrailer(RunConfig& config) {
  // Without a run folder (a drive-C folder others may write, one that cannot be made) the copy
  // is kept in memory: start-up and the scan need no file, and the refusal comes where a member
  // is copied into that folder.
  try {
    platform::RunFolder();
  } catch (const platform::FileError&) {
    return ReadTrailerIntoMemory(config);
  }
  platform::File copy = CreateTempFile(kTrailerCopyName);
  const TrailerCopyGuard guard;  // only once the file is ours: a refused name is left alone

  platform::File* program = OpenedRelease(config.ExeName);
  if (program == nullptr) {
    copy.Close();
    return false;
  }

  // A file shorter than the trailer has no position 193 bytes before its end: nothing is
  // copied, and the copy's size tells the outcome as it does for any other short copy.
  const std::int64_t size = program->Size();
  if (size >= kTrailerSize) {
    std::vector<char> block(kCopyBlock);
    std::int64_t at = size - kTrailerSize;
    for (;;) {
      const std::size_t got = program->ReadAt(block.data(), block.size(), at);
      if (got == 0) {
        break;
      }
      copy.Write(block.data(), got);  // a full disk is the file system's error
      at += static_cast<std::int64_t>(got);
    }
  }
  const platform::File::Identity written = copy.FileIdentity();
  copy.Close();

  const std::string copy_path = platform::MapProgramPath(kTrailerCopyName);
  platform::File reopened = platform::File::OpenExisting(copy_path);
  if (reopened.FileIdentity() != written) {
    // Someone put another file under the name between closing and reopening.
    throw platform::FileError(platform::FileAction::kReopen, copy_path, EEXIST,
                              platform::FileReason::kReplaced);
  }
  bool result = false;
  if (reopened.Size() == kTrailerSize) {
    TrailerBytes bytes{};
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t got = reopened.Read(bytes.data() + done, bytes.size() - done);
      if (got == 0) {
        break;
      }
      done += got;
    }
    if (done == bytes.size()) {
      config.TrailerBuffer = bytes;
      result = true;
    }
  }
  reopened.Close();
  return result;
}

TTrailerConfig DecodeTrailer(const TrailerBytes& bytes) {
  TTrailerConfig config;
  config.BootLength = DecodeLength(bytes, kTrailerBootLength, "BootLength");
  config.MainLength = DecodeLength(bytes, kTrailerMainLength, "MainLength");
  config.BootModel = DecodeText(bytes, kTrailerBootModel, kModelCapacity);
  config.MainModel = DecodeText(bytes, kTrailerMainModel, kModelCapacity);
  // Just the value 1 counts as true; a stored 2 decodes to false and would be encoded again as 0.
  // The country flags follow the same rule.
  config.IgnoreModel = bytes[kTrailerIgnoreModel] == 1;
  config.BuiltFor = DecodeText(bytes, kTrailerBuiltFor, kBuiltForCapacity);
  config.ATI3Response = DecodeText(bytes, kTrailerATI3Response, kATI3ResponseCapacity);
  config.Language = bytes[kTrailerLanguage];
  for (int i = 0; i < kCountries; ++i) {
    config.Countries[i] = bytes[kTrailerCountries + i] == 1;
  }
  return config;
}

TrailerBytes EncodeTrailer(const TTrailerConfig& config) {
  // Zeroed at the start, so bytes that no field below writes have a fixed value and equal
  // configurations give equal trailers.
  TrailerBytes bytes{};
  EncodeLength(bytes, kTrailerBootLength, config.BootLength, "BootLength");
  EncodeLength(bytes, kTrailerMainLength, config.MainLength, "MainLength");
  EncodeText(bytes, kTrailerBootModel, config.BootModel, kModelCapacity, "BootModel");
  EncodeText(bytes, kTrailerMainModel, config.MainModel, kModelCapacity, "MainModel");
  bytes[kTrailerIgnoreModel] = config.IgnoreModel ? 1 : 0;
  EncodeText(bytes, kTrailerBuiltFor, config.BuiltFor, kBuiltForCapacity, "BuiltFor");
  EncodeText(bytes, kTrailerATI3Response, config.ATI3Response, kATI3ResponseCapacity,
             "ATI3Response");
  bytes[kTrailerLanguage] = config.Language;
  for (int i = 0; i < kCountries; ++i) {
    bytes[kTrailerCountries + i] = config.Countries[i] ? 1 : 0;
  }
  return bytes;
}

void ParseTrailer(RunConfig& config) {
  config.TrailerConfig = DecodeTrailer(config.TrailerBuffer);
}

std::uint8_t LanguageIndexFor(std::uint8_t language) {
  // The range is tested before 1 is added: a byte of 255 gives 1, where the bare sum would wrap to
  // 0 in eight bits.
  return language < kLanguageCount ? static_cast<std::uint8_t>(language + 1) : 1;
}

void ApplyConfig(RunConfig& config) {
  const TTrailerConfig& trailer = config.TrailerConfig;
  config.LanguageIndex = LanguageIndexFor(trailer.Language);
  // The program's own texts follow the release from now on.
  UseReleaseLanguage(config.LanguageIndex);
  config.Published.BootLength = trailer.BootLength;
  config.Published.MainLength = trailer.MainLength;
  config.Published.BootModel = trailer.BootModel;
  config.Published.MainModel = trailer.MainModel;
  config.Published.ATI3Response = trailer.ATI3Response;
}

}  // namespace zan
