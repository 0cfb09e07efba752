// The configuration of a run: the raw trailer read from the end of the program's file, its
// decoding, the copies that the modem steps and the member steps read, and what the command line
// said. The engine owns one and fills it in its start-up step; everything else reads it. No Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "payload/catalogue.h"

namespace zan {

constexpr int kTrailerSize = 193;
constexpr int kSoundSize = 27958;

struct TTrailerConfig {
  std::int32_t BootLength = 0;
  std::int32_t MainLength = 0;
  std::string BootModel;  // at most 8 characters
  std::string MainModel;  // at most 8 characters
  bool IgnoreModel = false;
  std::string BuiltFor;      // at most 50 characters
  std::string ATI3Response;  // at most 49 characters
  std::uint8_t Language = 0;
  std::array<bool, kCountries> Countries{};
};

// The copies published by ApplyConfig; nothing else changes them until the next ApplyConfig.
struct TPublishedConfig {
  std::int32_t BootLength = 0;
  std::int32_t MainLength = 0;
  std::string BootModel;
  std::string MainModel;
  std::string ATI3Response;
};

struct RunConfig {
  // From the command line (ReadCommandLine): the file that carries the payload, and debug mode.
  std::string ExeName;
  bool DebugMode = false;
  // The trailer as last read (ReadTrailer), all zero before; its decoding (ParseTrailer); the
  // copies published from it (ApplyConfig).
  std::array<std::uint8_t, kTrailerSize> TrailerBuffer{};
  TTrailerConfig TrailerConfig;
  TPublishedConfig Published;
  // The language column of the catalogue (1 English, 2 German, 3 French, 4 Italian, 5 Spanish),
  // set by ApplyConfig; 1 before.
  std::uint8_t LanguageIndex = 1;
};

}  // namespace zan
