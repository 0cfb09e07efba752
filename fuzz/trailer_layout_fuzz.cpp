// The trailer and the payload placement on any bytes and any file length: ParseTrailer decodes
// every field within its capacity or refuses a length of 2^31 or more without touching the
// configuration, encoding what it decoded gives a trailer that decodes the same, and every
// piece the layout places lies inside the file, where the lengths say, or is refused.
//
// Input: the 193 trailer bytes (zero behind a shorter input), a mode byte and eight bytes of a
// number. Mode even: the file length is the number. Mode odd: the file length is the sum of
// the four pieces moved by the number's low 16 bits taken as signed, to dwell on the edges.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/layout.h"
#include "payload/trailer.h"

namespace {

bool SameConfig(const zan::TTrailerConfig& a, const zan::TTrailerConfig& b) {
  return a.BootLength == b.BootLength && a.MainLength == b.MainLength &&
         a.BootModel == b.BootModel && a.MainModel == b.MainModel &&
         a.IgnoreModel == b.IgnoreModel && a.BuiltFor == b.BuiltFor &&
         a.ATI3Response == b.ATI3Response && a.Language == b.Language && a.Countries == b.Countries;
}

std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The piece of length bytes that ends back bytes before the end of a file of eof bytes: there
// when it starts at or after the file's start.
void CheckPiece(const std::optional<zan::Stretch>& got, std::int64_t eof, std::int64_t back,
                std::int64_t length, const char* name) {
  const std::int64_t start = eof - back - length;
  if (start < 0) {
    ZAN_FUZZ_CHECK(!got, std::string(name) + " placed before the start of the file");
    return;
  }
  ZAN_FUZZ_CHECK(got.has_value(), std::string(name) + " refused although it fits");
  ZAN_FUZZ_CHECK(got->start == start && got->length == length,
                 std::string(name) + " placed elsewhere than the lengths say");
  ZAN_FUZZ_CHECK(got->start >= 0 && got->length >= 0 && got->start + got->length <= eof &&
                     (got->length == 0 || got->start < eof),
                 std::string(name) + " reaches outside [0, eof)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan;
  TrailerBytes bytes{};
  std::memcpy(bytes.data(), data, std::min<std::size_t>(size, bytes.size()));
  std::uint8_t tail[9] = {};
  if (size > bytes.size()) {
    std::memcpy(tail, data + bytes.size(), std::min<std::size_t>(size - bytes.size(), 9));
  }

  RunConfig run;
  run.TrailerBuffer = bytes;
  TTrailerConfig before;
  before.BuiltFor = "untouched";
  run.TrailerConfig = before;
  const bool too_long = U32(&bytes[kTrailerBootLength]) >= 0x80000000U ||
                        U32(&bytes[kTrailerMainLength]) >= 0x80000000U;
  try {
    ParseTrailer(run);
  } catch (const EIntOverflow&) {
    ZAN_FUZZ_CHECK(too_long, "EIntOverflow for lengths below 2^31");
    ZAN_FUZZ_CHECK(SameConfig(run.TrailerConfig, before),
                   "a refused trailer changed the configuration");
    return 0;
  }
  ZAN_FUZZ_CHECK(!too_long, "a length of 2^31 or more was taken");
  const TTrailerConfig& config = run.TrailerConfig;
  ZAN_FUZZ_CHECK(SameConfig(config, DecodeTrailer(bytes)), "ParseTrailer and DecodeTrailer differ");
  ZAN_FUZZ_CHECK(config.BootModel.size() <= 8 && config.MainModel.size() <= 8 &&
                     config.BuiltFor.size() <= 50 && config.ATI3Response.size() <= 49,
                 "a text longer than its field");
  ZAN_FUZZ_CHECK(SameConfig(DecodeTrailer(EncodeTrailer(config)), config),
                 "encoding the decoded trailer changed it");
  ZAN_FUZZ_CHECK(DumpLines(config).size() == 9, "the dump has not nine lines");
  ApplyConfig(run);
  ZAN_FUZZ_CHECK(run.LanguageIndex >= 1 && run.LanguageIndex <= 5, "LanguageIndex out of 1 to 5");

  std::uint64_t number = 0;
  for (int i = 8; i >= 1; --i) {
    number = number << 8 | tail[i];
  }
  const std::int64_t boot = config.BootLength;
  const std::int64_t main = config.MainLength;
  const std::int64_t whole = kSoundSize + boot + main + kTrailerSize;
  std::int64_t eof = 0;
  if ((tail[0] & 1U) == 0) {
    eof = static_cast<std::int64_t>(
        number & static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  } else {
    eof = std::max<std::int64_t>(0, whole + static_cast<std::int16_t>(number & 0xFFFFU));
  }

  CheckPiece(MainStretch(eof, config.MainLength), eof, kTrailerSize, main, "the main member");
  CheckPiece(BootStretch(eof, config.BootLength, config.MainLength), eof, kTrailerSize + main, boot,
             "the boot member");
  CheckPiece(SoundStretch(eof, config.BootLength, config.MainLength), eof,
             kTrailerSize + main + boot, kSoundSize, "the sound");
  return 0;
}
