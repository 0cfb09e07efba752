#include "payload/dump.h"

#include "payload/catalogue.h"

namespace zan {

namespace {

// Counts from 0, unlike LanguageIndex: 0 gives "English", 4 gives "Spanish", and 5 or more gives
// an empty name.
std::string LanguageName(std::uint8_t language) {
  static const char* const kNames[] = {"English", "German", "French", "Italian", "Spanish"};
  return language < 5 ? kNames[language] : "";
}

}  // namespace

std::vector<std::string> DumpLines(const TTrailerConfig& config) {
  std::string countries;
  for (int i = 0; i < kCountries; ++i) {
    if (config.Countries[i]) {
      countries += CountryNames[i];
    }
  }
  return {
      "Boot Length  = " + std::to_string(config.BootLength),
      "Main Length  = " + std::to_string(config.MainLength),
      "Boot Model   = " + config.BootModel,
      "Main Model   = " + config.MainModel,
      std::string("Ignore Model = ") + (config.IgnoreModel ? "True" : "False"),
      "Built For    = " + config.BuiltFor,
      "ATI3 Response= " + config.ATI3Response,
      "Language     = " + LanguageName(config.Language),
      "Countries    = " + countries,
  };
}

void DumpConfig(const TTrailerConfig& config, const LogSink& log) {
  for (const std::string& line : DumpLines(config)) {
    log(line);
  }
}

}  // namespace zan
