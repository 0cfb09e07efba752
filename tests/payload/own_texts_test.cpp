/*
 * Checks the program's own texts in each language against the English version, and how they are
 * filled in, how a language is chosen and how numbers are written. The table checks walk every
 * OwnText value by its number, with language 1 as the English reference. The chosen language is
 * state that outlives a single call, so the tests that touch it run in a fixture that clears it
 * and the locale variables before and after. The last part builds a Markdown page from the same
 * table and compares it with the copy on disk, or first writes that copy when an environment
 * variable asks for it.
 */
#include "payload/own_texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "payload/catalogue.h"

namespace zan {
namespace {

// The placeholders a pattern uses ("%1", "%3"), "%%" not counted.
std::multiset<int> Placeholders(const std::string& pattern) {
  std::multiset<int> found;
  // The bound i + 1 < size keeps the look-ahead inside the string: an empty pattern is never
  // entered, and a lone "%" at the end counts as nothing.
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '%' && pattern[i + 1] == '%') {
      // Steps over the second "%" as well; otherwise "%%1" would be read as "%" followed by the
      // placeholder "%1".
      ++i;
    } else if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      // One digit only: "%12" counts as placeholder 1 followed by the text "2".
      found.insert(pattern[i + 1] - '0');
    }
  }
  return found;
}

TEST(OwnTextsTest, EveryTextHasFiveVersionsWithTheSamePlaceholders) {
  for (int i = 0; i < kOwnTextCount; ++i) {
    const auto text = static_cast<OwnText>(i);
    const std::string english = OwnTextPattern(text, 1);
    const std::multiset<int> english_used = Placeholders(english);
    // The comparison uses sets, so a translation may repeat a placeholder or change the order, but
    // may not drop one or add one that English lacks.
    const std::set<int> english_set(english_used.begin(), english_used.end());
    for (int language = 1; language <= kLanguages; ++language) {
      const std::string pattern = OwnTextPattern(text, language);
      SCOPED_TRACE(std::string(OwnTextName(text)) + " in " + LanguageCode(language));
      EXPECT_FALSE(pattern.empty());
      const std::multiset<int> used = Placeholders(pattern);
      EXPECT_EQ(std::set<int>(used.begin(), used.end()), english_set);
      // Every character fits the code page the engine keeps its texts in.
      EXPECT_TRUE(Utf8ToWin1252(pattern).has_value());
    }
    // Placeholders are numbered from 1 without a gap.
    int expected = 1;
    // The set runs in ascending order, so {1, 3} fails at its second element, where 3 meets an
    // expected 2.
    for (const int n : english_set) {
      EXPECT_EQ(n, expected++) << OwnTextName(text);
    }
  }
}

TEST(OwnTextsTest, TheOtherLanguagesAreTranslatedNotCopied) {
  // A text that is a sentence in English is said in words of each language: the same
  // words in another column would be a forgotten translation. Short technical words and
  // patterns of values alone may be the same.
  int copies = 0;
  for (int i = 0; i < kOwnTextCount; ++i) {
    const auto text = static_cast<OwnText>(i);
    const std::string english = OwnTextPattern(text, 1);
    // Length is counted in bytes. "Ready" has no blank and "Port is open" has only 12 bytes, so
    // neither would be compared.
    if (english.find(' ') == std::string::npos || english.size() < 16) {
      continue;
    }
    for (int language = 2; language <= kLanguages; ++language) {
      if (english == OwnTextPattern(text, language)) {
        // Records the failure and goes on, so one run names every copied text and language.
        ADD_FAILURE() << OwnTextName(text) << " is English in " << LanguageCode(language);
        ++copies;
      }
    }
  }
  EXPECT_EQ(copies, 0);
}

TEST(OwnTextsTest, PlaceholdersAreFilledWhereEachLanguagePutsThem) {
  const struct {
    std::string pattern;
    std::string text;
  } cases[] = {
      {"%1 then %2", "one then two"}, {"%2 before %1", "two before one"},
      {"100%% of %1", "100% of one"}, {"%3 has no value", "%3 has no value"},
      {"ends in %", "ends in %"},
  };
  for (const auto& c : cases) {
    // Two values are given to every case, which is why "%3" has nothing to stand for and stays as
    // written.
    EXPECT_EQ(FillIn(c.pattern, {"one", "two"}), c.text) << c.pattern;
  }
  // A value is not read again for placeholders.
  EXPECT_EQ(FillIn("%1", {"%2", "x"}), "%2");
}

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // Keeps "not set" (nullopt) apart from "set to an empty string", so that TearDown can
      // restore either state exactly.
      saved_[Index(name)] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::unsetenv(name);
    }
    // A release language set by an earlier test in the same process would otherwise win over the
    // locale.
    ForgetReleaseLanguage();
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      const auto& value = saved_[Index(name)];
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ForgetReleaseLanguage();
  }
  // Any name but the first two gets slot 2, so a further entry in kVariables needs its own slot
  // here and a larger saved_, or it would overwrite the value kept for LANG.
  static std::size_t Index(const char* name) {
    return std::string(name) == "LC_ALL" ? 0 : std::string(name) == "LC_MESSAGES" ? 1 : 2;
  }
  static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST_F(LocaleTest, TheLocaleNamesTheLanguageBeforeARelease) {
  // The order is LC_ALL, LC_MESSAGES, LANG, and an empty variable counts as unset: {nullptr, "",
  // "de_DE.UTF-8"} gives 2. The language code must match whole, so "deu" is not German and falls
  // back to 1.
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    int language;
  } cases[] = {
      {nullptr, nullptr, nullptr, 1},       {nullptr, nullptr, "de_DE.UTF-8", 2},
      {nullptr, nullptr, "fr_CA@euro", 3},  {nullptr, nullptr, "it", 4},
      {nullptr, nullptr, "es_ES.UTF-8", 5}, {nullptr, nullptr, "nl_NL.UTF-8", 1},
      {nullptr, nullptr, "C.UTF-8", 1},     {nullptr, "es_MX.UTF-8", "de_DE.UTF-8", 5},
      {nullptr, "", "de_DE.UTF-8", 2},      {"fr_FR.UTF-8", "es_MX.UTF-8", "de_DE.UTF-8", 3},
      {nullptr, nullptr, "deu", 1},
  };
  for (const auto& c : cases) {
    // Clears what the previous row set, since a null entry below leaves its variable untouched.
    for (const char* name : kVariables) {
      ::unsetenv(name);
    }
    if (c.lc_all != nullptr)
      ::setenv("LC_ALL", c.lc_all, 1);
    if (c.lc_messages != nullptr)
      ::setenv("LC_MESSAGES", c.lc_messages, 1);
    if (c.lang != nullptr)
      ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleLanguage(), c.language) << (c.lang ? c.lang : "-");
    // No release language is set in this test, so the language in use must follow the locale, row
    // after row, without a remembered answer.
    EXPECT_EQ(TextLanguage(), c.language);
  }
}

// LANG stays German throughout: it decides only until UseReleaseLanguage is called, and the
// out-of-range 9 gives English rather than a return to the locale.
TEST_F(LocaleTest, OnceARelease_sLanguageIsKnownItSpeaksWhateverTheLocale) {
  ::setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(Say(OwnText::kRowSelected), "[x] ausgewählt");
  EXPECT_EQ(TextLanguage(), 2);
  UseReleaseLanguage(3);
  EXPECT_EQ(TextLanguage(), 3);
  EXPECT_EQ(Say(OwnText::kRowSelected), "[x] sélectionné");
  UseReleaseLanguage(9);  // out of range: English, never a text outside the table
  EXPECT_EQ(TextLanguage(), 1);
  EXPECT_EQ(Say(OwnText::kRowSelected), "[x] selected");
}

TEST(OwnTextsTest, NumbersAreWrittenAsEachLanguageWritesThem) {
  EXPECT_EQ(Decimal(2.46, 1), "2.5");
  for (int language = 2; language <= kLanguages; ++language) {
    EXPECT_EQ(Decimal(2.46, language), "2,5") << language;
  }
  // "ä" takes two bytes in UTF-8, so the string has 6 bytes but fills 5 columns.
  EXPECT_EQ(ScreenWidth("Gerät"), 5u);
}

}  // namespace
}  // namespace zan

namespace zan {
namespace {

// docs/translations.md: every text with its five versions side by side, made from the table.
std::string TranslationsPage() {
  std::string page =
      "# The program's own texts in five languages\n\n"
      "Everything the flash utility shows a user that is not a row of the message catalogue, as\n"
      "`payload/own_texts.cpp` holds it: the release's language picks the column (before a\n"
      "release is known, the locale: `LC_ALL`, `LC_MESSAGES`, `LANG`; English where none of\n"
      "them names one of the five). `%1`, `%2` ... are the values each sentence is given, in\n"
      "the order the English one names them; a leading `%1` in a verdict is the port and its\n"
      "device (\"COM1 (/dev/ttyUSB0): \"). `--help`, the manual pages and `--version` stay\n"
      "English. This page is checked against the table by `own_texts_test`; after a change,\n"
      "`ZAN_WRITE_TRANSLATIONS=1 build/tests/payload/payload_tests "
      "--gtest_filter='*TranslationsPage*'`\n"
      "writes it anew.\n\n"
      "A file's failure is said in parts: what was tried on the file (\"File errors\", the\n"
      "actions, `%1` the file and `%2` why), why it failed (the reasons that follow them), and\n"
      "the system's reason for the other four languages (\"The system's reasons\"); in English\n"
      "that reason is the system's own text, as the English column shows it. zanpack, run\n"
      "before any release exists, speaks the locale's language.\n";
  std::string group;
  auto cell = [](std::string text) {
    std::string out;
    for (const char c : text) {
      // A bare "|" would end the table cell, and a line break would end the row.
      if (c == '|') {
        out += "\\|";
      } else if (c == '\n') {
        out += "<br>";
      } else {
        out.push_back(c);
      }
    }
    // Leading and trailing blanks count: show them.
    return "`" + out + "`";
  };
  for (int i = 0; i < kOwnTextCount; ++i) {
    const auto text = static_cast<OwnText>(i);
    // A heading and a new table start whenever the group differs from the previous text's, so
    // texts of one group must be neighbours in the enum or their heading appears twice.
    if (group != OwnTextGroup(text)) {
      group = OwnTextGroup(text);
      page += "\n## " + group +
              "\n\n| text | English | German | French | Italian | Spanish |\n"
              "|---|---|---|---|---|---|\n";
    }
    page += std::string("| ") + OwnTextName(text);
    for (int language = 1; language <= kLanguages; ++language) {
      page += " | " + cell(OwnTextPattern(text, language));
    }
    page += " |\n";
  }
  return page;
}

TEST(OwnTextsTest, TranslationsPageListsEveryTextAsTheTableHoldsIt) {
  const std::string page = TranslationsPage();
  const char* path = ZAN_TRANSLATIONS_PAGE;
  // Only the first character is looked at, so "1" and "10" both write the page, while "0" or an
  // empty value does not.
  if (const char* write = std::getenv("ZAN_WRITE_TRANSLATIONS");
      write != nullptr && *write == '1') {
    std::FILE* file = std::fopen(path, "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(page.c_str(), file);
    std::fclose(file);
  }
  // Stays empty when the file can't be opened, so a missing page fails the comparison below. After
  // a write, the page is read back and compared too.
  std::string on_disk;
  if (std::FILE* file = std::fopen(path, "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      on_disk.append(buffer, n);
    }
    std::fclose(file);
  }
  EXPECT_EQ(on_disk, page) << path << " is not the table: write it anew (see its head)";
}

}  // namespace
}  // namespace zan
