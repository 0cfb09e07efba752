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

// The language column, 1 English, 2 German, 3 French, 4 Italian, 5 Spanish. 1 until the first
// ApplyConfig. A value outside 1 to 5 never selects a text outside the table (English is used).
extern std::uint8_t LanguageIndex;

// The entry of row (0 to 36) in column LanguageIndex, as Windows-1252 bytes.
std::string CatalogueText(int row);
// The same for a given language column (1 to 5).
std::string CatalogueText(int row, int language_index);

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
