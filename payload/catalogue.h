// The message catalogue: 37 rows in five languages, as Windows-1252 bytes, the country table
// and the one conversion to UTF-8 that the front ends use when they draw a text. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zan {

constexpr int kCatalogueRows = 37;
constexpr int kLanguages = 5;
constexpr int kCountries = 50;

// The rows of the catalogue, each named for what it says (in English here).
enum class CatalogueRow : int {
  kDebugModeActive = 0,  // "Debug mode is active."
  kPressFlash = 1,  // "Press the FLASH! button to begin flashing the currently selected modem."
  kEnsureCorrectModem =
      2,  // "Ensure that the correct modem is selected, and press the FLASH! button."
  kNoModemsToFlash = 3,  // "No modems found to FLASH."
  kEnsureModemInstalled =
      4,  // "Ensure that you have your modem installed and press the "Start Over" button."
  kIntegrityPassed = 5,         // "Flash data integrity check passed."
  kIntegrityFailed = 6,         // "Flash data integrity check failed.  Failure code "
  kFlashingBootCode = 7,        // "Flashing boot code..."
  kCheckingIntegrity = 8,       // "Checking modem integrity..."
  kProgrammingFailed = 9,       // "Flash programming was not successful."
  kFlashingMainCode = 10,       // "Flashing main code..."
  kRewritingNvram = 11,         // "Rewriting NVRAM templates 0 and 1..."
  kResettingModem = 12,         // "Resetting modem..."
  kFailure = 13,                // "Failure..."
  kComplete = 14,               // "Complete."
  kUploadSent = 15,             // "Flash file upload sent successfully."
  kUploadIncomplete = 16,       // "Flash file upload did not complete successfully."
  kUtilityInitialized = 17,     // " flash utility initialized..."
  kEnteringFlashMode = 18,      // "Entering FLASH mode on COM"
  kNoFlashCapability = 19,      // "Modem does not support FLASH capability."
  kCannotOpenPort = 20,         // "Could not open COM port -- aborting."
  kNoUpdateNeeded = 21,         // "Modem does not need flash update #1."
  kUpdateNeeded = 22,           // "Modem needs flash update #1."
  kNotRespondingAborting = 23,  // "Modem not responding -- aborting."
  kProgrammingFlashRom = 24,    // "Programming FLASHROM on COM"
  kNotResponding = 25,          // "Modem is not responding..."
  kInCommandMode = 26,          // "Modem is in command mode..."
  kStartingModemCode = 27,      // "Modem responded correctly -- starting modem code."
  kCodeCorrupt = 28,            // "Modem code is corrupt."
  kNoDeviceOnCom = 29,          // "No device present on COM"
  kDeviceOnCom = 30,            // "Device present on COM"
  kFlashModeResetting = 31,     // "Modem is in flash mode... resetting COM"
  kCodeCorruptOnCom = 32,       // "Modem code is corrupt on COM"
  kCodeMissingOnCom = 33,       // "Modem code is missing on COM"
  kModemFound = 34,             // " modem found."
  kNoModemFound = 35,           // "No modem found."
  kModemIsNotA = 36,            // "Modem is not a "
};

// The entry of row in a language column (1 English, 2 German, 3 French, 4 Italian, 5 Spanish:
// a run's RunConfig::LanguageIndex), as Windows-1252 bytes. A column outside 1 to 5 never
// selects a text outside the table (English is used).
std::string CatalogueText(CatalogueRow row, int language_index);

// Country names, index 0 to 49, Windows-1252.
extern const char* const CountryNames[kCountries];
// The index as three decimal digits with leading zeros ("000", "024").
std::string CountryCode(int index);
// text preceded by as many fill characters as make it width long; unchanged when long enough.
std::string PadLeft(const std::string& text, char fill, std::size_t width);

// Windows-1252 bytes to UTF-8 (0x80 to 0x9F included; the five unassigned codes become the
// C1 control characters of the same value).
std::string Win1252ToUtf8(const std::string& text);
// The way back, for texts that come in as UTF-8 (a tool's command line). Empty when the text is
// not well-formed UTF-8 or holds a character the code page does not have.
std::optional<std::string> Utf8ToWin1252(const std::string& text);

}  // namespace zan
