// The configuration decoded from the trailer at the end of the program's file, the raw trailer
// buffer, the copies that the modem steps and the member steps read, and the command-line
// state. One instance of each for the whole run. No Qt.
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

extern std::array<std::uint8_t, kTrailerSize> TrailerBuffer;  // all zero at start
extern TTrailerConfig TrailerConfig;

// The copies published by ApplyConfig; nothing else changes them until the next ApplyConfig.
struct TPublishedConfig {
  std::int32_t BootLength = 0;
  std::int32_t MainLength = 0;
  std::string BootModel;
  std::string MainModel;
  std::string ATI3Response;
};
extern TPublishedConfig Published;

// From the command line.
extern std::string ExeName;
extern bool DebugMode;

}  // namespace zan
