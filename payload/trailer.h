// The 193-byte configuration trailer at the end of the program's file: reading it into
// a run's TrailerBuffer, decoding it into its TrailerConfig, applying it, and the encoder the
// packing tool uses to write one.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "payload/config.h"

namespace zan {

using TrailerBytes = std::array<std::uint8_t, kTrailerSize>;

// Offsets inside the trailer.
constexpr int kTrailerBootLength = 0;
constexpr int kTrailerMainLength = 4;
constexpr int kTrailerBootModel = 8;  // length byte, then 8 characters
constexpr int kTrailerMainModel = 17;
constexpr int kTrailerIgnoreModel = 26;
constexpr int kTrailerBuiltFor = 27;  // length byte, then 50 characters
constexpr int kTrailerATI3Response = 78;
constexpr int kTrailerLanguage = 142;
constexpr int kTrailerCountries = 143;

// Capacities of the text fields.
constexpr std::size_t kModelCapacity = 8;
constexpr std::size_t kBuiltForCapacity = 50;
constexpr std::size_t kATI3ResponseCapacity = 49;

constexpr std::uint8_t kLanguageCount = 5;  // trailer Language bytes 0 to 4

// A member length of 2^31 or more in the trailer: the start-up step ends with this error.
class EIntOverflow : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies the last 193 bytes of config.ExeName into config.TrailerBuffer through the temporary
// file "~1~w~1~z.$$$" in the run's folder. ExeName is read through the descriptor
// OpenedRelease() keeps. True when exactly 193 bytes came; otherwise TrailerBuffer keeps its
// content. A program file that cannot be opened is no error (false). The temporary file not being
// creatable, writable or readable is a platform::FileError; the temporary file is gone afterwards
// in every case. Without a run folder to put it in (the drive-C folder is refused, or no folder can
// be made in it) the copy is kept in memory.
bool ReadTrailer(RunConfig& config);

// Decodes config.TrailerBuffer into config.TrailerConfig (every field). Throws EIntOverflow for a
// length of 2^31 or more, leaving TrailerConfig as it was.
void ParseTrailer(RunConfig& config);

// Sets config.LanguageIndex (English for a Language byte above 4), makes it the language of the
// program's own texts, and publishes the copies in config.Published.
void ApplyConfig(RunConfig& config);

// The decoding of ParseTrailer on any bytes. A text whose length byte exceeds its capacity is
// cut to the capacity; a Language byte is kept as stored.
TTrailerConfig DecodeTrailer(const TrailerBytes& bytes);

// The trailer that decodes to config. Texts longer than their field, or negative lengths, throw
// std::invalid_argument. The four fields this system does not interpret are zero.
TrailerBytes EncodeTrailer(const TTrailerConfig& config);

// The LanguageIndex that a trailer Language byte gives: byte + 1, or 1 for a byte above 4.
std::uint8_t LanguageIndexFor(std::uint8_t language);

}  // namespace zan
