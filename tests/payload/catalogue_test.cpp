/*
 * Pins down the payload's text tables and the small text helpers beside them. Catalogue entries
 * are compared as single-byte Windows-1252 text, and the two converters are then checked as a
 * pair: one turns such bytes into UTF-8, the other brings them back or refuses. Row and language
 * numbers behave differently when out of range, the first raising an exception and the second
 * falling back to English. The tests share no changing state, so their order does not matter.
 */
#include "payload/catalogue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zan {
namespace {

// Languages are numbered from 1 without gaps, which the loops from kEnglish to kSpanish rely on.
// The trailer's Language field counts from 0 instead, so Italian is 4 here and 3 there.
constexpr int kEnglish = 1;
constexpr int kGerman = 2;
constexpr int kFrench = 3;
constexpr int kItalian = 4;
constexpr int kSpanish = 5;

struct Entry {
  CatalogueRow row;
  int language;
  // Ends at the first zero byte. Literals are split where a hex digit follows an escape, because a
  // hex escape swallows the hex digits behind it: \xFC written directly before "berpr" would be
  // read as \xFCbe.
  const char* bytes;
};

// Entries whose spaces, quotes or accented letters are easy to get wrong, as the bytes the
// program must write.
const Entry kTrickyEntries[] = {
    {CatalogueRow::kNoModemsToFlash, kEnglish, "No modems found to FLASH."},
    {CatalogueRow::kNoModemsToFlash, kGerman, "Kein flashbares Modem gefunden."},
    {CatalogueRow::kIntegrityFailed, kEnglish, "Flash data integrity check failed.  Failure code "},
    {CatalogueRow::kIntegrityFailed, kGerman,
     "Beim \xFC"
     "berpr\xFC"
     "fen der Flash-Daten ist ein Fehler aufgetreten.  Der Fehlercode lautet  "},
    {CatalogueRow::kIntegrityFailed, kFrench,
     "Le test d'int\xE9grit\xE9 des donn\xE9"
     "es flash\xE9"
     "es a \xE9"
     "chou\xE9.  Code d'erreur "},
    {CatalogueRow::kIntegrityFailed, kSpanish,
     "Dato del \"flash\" fall\xF3 el verificaci\xF3n del integridad.  Verificaci\xF3n C\xF3"
     "digo "},
    {CatalogueRow::kCheckingIntegrity, kGerman,
     "\xDC"
     "berpr\xFC"
     "fe die Flash-Daten..."},
    {CatalogueRow::kComplete, kItalian, "Completo."},
    {CatalogueRow::kComplete, kSpanish, "Completo."},
    {CatalogueRow::kComplete, kFrench, "Termin\xE9."},
    {CatalogueRow::kUtilityInitialized, kEnglish, " flash utility initialized..."},
    {CatalogueRow::kUtilityInitialized, kFrench, " utilitaire de flash d\xE9marr\xE9..."},
    {CatalogueRow::kUtilityInitialized, kItalian, " utilita \"Flash\" inizializzata..."},
    {CatalogueRow::kNoUpdateNeeded, kFrench,
     "Flash du code n\xB0"
     "1."},
    {CatalogueRow::kStartingModemCode, kFrench,
     "Le modem r\xE9pond correctement.  D\xE9marrage du modem."},
    {CatalogueRow::kEnsureCorrectModem, kGerman,
     "Stellen Sie sich sicher, dass das richtige Modem ausgew\xE4hlt wurde und klicken Sie "
     "anschliessend auf den \"FLASH!\" Button."},
    {CatalogueRow::kFlashModeResetting, kGerman,
     "Das Modem an COMx befindet sich im Flash-Modus... zur\xFC"
     "cksetzen"},
    {CatalogueRow::kEnsureModemInstalled, kSpanish,
     "Asegures\xE9 que el modem este ionstalado y apriete el boton de \"Start Over\"."},
};

TEST(Catalogue, TrickyEntriesAreExactBytes) {
  for (const Entry& entry : kTrickyEntries) {
    // Trailing spaces count in this comparison; the German integrity text ends in two of them.
    EXPECT_EQ(CatalogueText(entry.row, entry.language), std::string(entry.bytes))
        << "row " << static_cast<int>(entry.row) << " language " << entry.language;
  }
}

// These three texts are the same in each column. The space in front of "modem found." and the one
// behind "is not a" belong to the entry, so trimming them breaks the test.
TEST(Catalogue, PortRowTextsAreEnglishInEveryLanguage) {
  for (int language = kEnglish; language <= kSpanish; ++language) {
    EXPECT_EQ(CatalogueText(CatalogueRow::kModemFound, language), " modem found.");
    EXPECT_EQ(CatalogueText(CatalogueRow::kNoModemFound, language), "No modem found.");
    EXPECT_EQ(CatalogueText(CatalogueRow::kModemIsNotA, language), "Modem is not a ");
  }
}

TEST(Catalogue, EveryEntryIsSingleByteTextWithoutUtf8) {
  // The cast below needs the rows to be numbered from 0 without gaps, with kCatalogueRows one past
  // the last.
  for (int row = 0; row < kCatalogueRows; ++row) {
    for (int language = kEnglish; language <= kSpanish; ++language) {
      const std::string text = CatalogueText(static_cast<CatalogueRow>(row), language);
      EXPECT_FALSE(text.empty()) << row << "/" << language;
      // 0xC3 starts the UTF-8 form of every accented Latin letter; no entry holds it.
      EXPECT_EQ(text.find('\xC3'), std::string::npos) << row << "/" << language;
      // 0xC2 starts the UTF-8 form of U+0080 to U+00BF, such as the degree sign (C2 B0). Both
      // bytes are also letters in Windows-1252, so a new entry that really needs a capital A with
      // circumflex or tilde would fail here.
      EXPECT_EQ(text.find('\xC2'), std::string::npos) << row << "/" << language;
    }
  }
}

TEST(Catalogue, FollowsTheLanguageColumnAndFallsBackToEnglishOutsideTheTable) {
  EXPECT_EQ(CatalogueText(CatalogueRow::kComplete, kGerman), "Fertig.");
  EXPECT_EQ(CatalogueText(CatalogueRow::kComplete, kSpanish), "Completo.");
  // 0 and 6 lie just outside the columns 1 to 5.
  for (const int outside : {0, 6, 255, -1}) {
    EXPECT_EQ(CatalogueText(CatalogueRow::kComplete, outside), "Complete.") << outside;
  }
  // A bad row has no fall-back: -1 and kCatalogueRows, the neighbours of the valid range, both
  // throw.
  EXPECT_THROW(CatalogueText(static_cast<CatalogueRow>(-1), kEnglish), std::out_of_range);
  EXPECT_THROW(CatalogueText(static_cast<CatalogueRow>(kCatalogueRows), kEnglish),
               std::out_of_range);
}

// The English entry already ends in a space and the joining code adds another, which gives the two
// spaces before -1.
TEST(Catalogue, RowSixCompletedWithAFailureNumber) {
  EXPECT_EQ(CatalogueText(CatalogueRow::kIntegrityFailed, kEnglish) + " " + std::to_string(-1),
            "Flash data integrity check failed.  Failure code  -1");
}

TEST(Countries, NamesAndCodes) {
  EXPECT_STREQ(CountryNames[0], "US/Canada");
  EXPECT_STREQ(CountryNames[4], "U.K.");
  EXPECT_STREQ(CountryNames[11], "Czechoslovaki");
  EXPECT_STREQ(CountryNames[23], "Korea");
  // The table is filled up to its end with "Undefined", so a loop over kCountries finds a string
  // at each index.
  for (int i = 24; i < kCountries; ++i) {
    EXPECT_STREQ(CountryNames[i], "Undefined") << i;
  }
  // Thirteen characters is the limit for a name; "Czechoslovaki" fills it exactly.
  for (int i = 0; i < kCountries; ++i) {
    EXPECT_LE(std::string(CountryNames[i]).size(), 13U) << i;
  }
  // The code is the index itself, padded with zeros to three digits.
  EXPECT_EQ(CountryCode(0), "000");
  EXPECT_EQ(CountryCode(7), "007");
  EXPECT_EQ(CountryCode(22), "022");
  EXPECT_EQ(CountryCode(49), "049");
}

// The number is a minimum width, not a limit: "1234" keeps its four characters at width 3, and an
// empty text becomes nothing but filling.
TEST(PadLeft, FillsOnlyShortTexts) {
  EXPECT_EQ(PadLeft("5", '0', 3), "005");
  EXPECT_EQ(PadLeft("123", '0', 3), "123");
  EXPECT_EQ(PadLeft("1234", '0', 3), "1234");
  EXPECT_EQ(PadLeft("", '*', 2), "**");
}

TEST(Win1252ToUtf8, ConvertsTheWholeCodePage) {
  EXPECT_EQ(Win1252ToUtf8("plain ASCII ~"), "plain ASCII ~");
  EXPECT_EQ(Win1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
  EXPECT_EQ(Win1252ToUtf8("\x81"), "\xC2\x81");      // unassigned: C1 control
  EXPECT_EQ(Win1252ToUtf8("\x8A"), "\xC5\xA0");      // S caron
  EXPECT_EQ(Win1252ToUtf8("\x93\x94"), "\xE2\x80\x9C\xE2\x80\x9D");
  EXPECT_EQ(Win1252ToUtf8("\x96"), "\xE2\x80\x93");  // en dash
  EXPECT_EQ(Win1252ToUtf8("\x9D"), "\xC2\x9D");
  EXPECT_EQ(Win1252ToUtf8("\x9F"), "\xC5\xB8");  // Y diaeresis
  // From 0xA0 up a byte equals its Unicode code point, so two UTF-8 bytes suffice: 0xFC gives C3
  // for the upper two bits and BC for the lower six.
  EXPECT_EQ(Win1252ToUtf8("\xA0\xB0\xFC\xFF"), "\xC2\xA0\xC2\xB0\xC3\xBC\xC3\xBF");
  EXPECT_EQ(Win1252ToUtf8(CatalogueText(CatalogueRow::kComplete, kFrench)), "Termin\xC3\xA9.");
  // Every byte converts to a well-formed sequence of one to three bytes.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string utf8 = Win1252ToUtf8(std::string(1, static_cast<char>(byte)));
    ASSERT_GE(utf8.size(), 1U);
    ASSERT_LE(utf8.size(), 3U);
    // Bytes below 0x80 are ASCII; anything higher needs a lead byte and at least one continuation
    // byte.
    if (byte >= 0x80) {
      EXPECT_GE(utf8.size(), 2U) << byte;
    }
  }
}

}  // namespace
}  // namespace zan

namespace zan {
namespace {

TEST(Utf8ToWin1252, RoundTripsTheCodePageAndRefusesTheRest) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) {
    all += static_cast<char>(byte);
  }
  // The unassigned bytes, 0x81 for example, survive the round trip because they travel as C1
  // control characters.
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
  EXPECT_EQ(Utf8ToWin1252("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"), std::string("Gr\xFC\xDF \x80"));
  // In order: a euro sign cut short, a lone lead byte, a wrong continuation byte, an overlong
  // zero, a four-byte character, a character the code page lacks, and a surrogate. Each makes the
  // whole conversion return no value, not a text with substitutes.
  for (const char* bad : {"\xE2\x82", "\xC3", "\xC3\x28", "\xC0\x80", "\xF0\x9F\x98\x80",
                          "\xE4\xB8\xAD" /* a CJK character */, "\xED\xA0\x80"}) {
    EXPECT_FALSE(Utf8ToWin1252(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace zan
