// A file's failure in the five languages: the table's English is the sentence the platform
// makes, word for word, for every action and reason; the other languages say all of it in
// theirs, the system's reason included.
#include "payload/file_error_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "payload/catalogue.h"
#include "payload/own_texts.h"
#include "platform/file.h"
#include "platform/own_file.h"

namespace zan {
namespace {

using platform::FileAction;
using platform::FileError;
using platform::FileReason;

// Crosses each action from kOpen on with each reason, using one path, one errno and two detail
// texts. The loops need both enumerations to be gapless and to end in kCount, so a new value is
// picked up without a change here.
std::vector<FileError> EveryKindOfError() {
  std::vector<FileError> all;
  for (int a = static_cast<int>(FileAction::kOpen); a < static_cast<int>(FileAction::kCount); ++a) {
    for (int r = 0; r < static_cast<int>(FileReason::kCount); ++r) {
      all.emplace_back(static_cast<FileAction>(a), "/var/tmp/x.log", ENOSPC,
                       static_cast<FileReason>(r), "12", "345");
    }
  }
  return all;
}

// Sets the column of the texts for one test, as a release's language does.
class InLanguage {
 public:
  // The column is global to the process, which is why it is tied to a scope.
  explicit InLanguage(int language) { UseReleaseLanguage(language); }
  // Runs on an early return from a failed ASSERT too. It forgets the language and does not restore
  // an earlier one, so two of these objects must not overlap.
  ~InLanguage() { ForgetReleaseLanguage(); }
  InLanguage(const InLanguage&) = delete;
  InLanguage& operator=(const InLanguage&) = delete;
};

TEST(FileErrorTextTest, TheTablesEnglishIsThePlatformsSentenceForEveryActionAndReason) {
  for (const FileError& error : EveryKindOfError()) {
    // FileErrorTextIn takes the column as an argument, so no release language has to be set for
    // this loop.
    EXPECT_EQ(FileErrorTextIn(1, error), error.what())
        << static_cast<int>(error.action()) << "/" << static_cast<int>(error.reason());
  }
  // And English is what() itself, a sentence without parts included.
  const InLanguage english(1);
  // Built from a finished sentence, this error has no action or reason to translate, and its text
  // comes back unchanged.
  const FileError plain("cannot do it", "/x", EIO);
  EXPECT_EQ(FileErrorText(plain), "cannot do it");
  // Each call builds a temporary list that lives to the end of the statement, long enough for the
  // reference from front().
  EXPECT_EQ(FileErrorText(EveryKindOfError().front()), EveryKindOfError().front().what());
}

TEST(FileErrorTextTest, TheOtherLanguagesSayNoneOfTheEnglish) {
  // Copied at once, since a later strerror call may overwrite its buffer.
  const std::string system = std::strerror(ENOSPC);
  for (int language = 2; language <= kLanguages; ++language) {
    // Declared inside the loop, so that each language is forgotten before the next is set.
    const InLanguage speaking(language);
    for (const FileError& error : EveryKindOfError()) {
      const std::string text = FileErrorText(error);
      SCOPED_TRACE(std::string(LanguageCode(language)) + ": " + error.what());
      EXPECT_NE(text, error.what());
      EXPECT_EQ(text.find(system), std::string::npos) << text;
      // Some actions have no path in their sentence, such as reading the current directory, so the
      // path is looked for just where the action names it.
      if (platform::FileActionNamesPath(error.action())) {
        EXPECT_NE(text.find("/var/tmp/x.log"), std::string::npos) << text;
      }
    }
  }
}

TEST(FileErrorTextTest, GermanSentences) {
  const InLanguage german(2);
  const struct {
    // A specific reason can replace the errno's text: EEXIST with kItIsFolder says that it is a
    // folder and does not mention an existing file. With kCannotBeOpened both appear, the reason
    // in the sentence and the errno behind the colon. For kShortCopy the two detail texts fill in
    // the numbers, 10 of 20.
    FileError error;
    const char* text;
  } cases[] = {
      {FileError(FileAction::kWrite, "/home/u/run.log", ENOSPC),
       "/home/u/run.log kann nicht geschrieben werden: Kein Platz mehr auf dem Gerät"},
      {FileError(FileAction::kWrite, "/home/u", EEXIST, FileReason::kItIsFolder),
       "/home/u kann nicht geschrieben werden: Es ist ein Ordner"},
      {FileError(FileAction::kWrite, "/c/boot.hex", ENOSPC, FileReason::kShortCopy, "10", "20"),
       "/c/boot.hex kann nicht geschrieben werden: nur 10 von 20 Bytes"},
      {FileError(FileAction::kDriveCFolder, "/tmp/c", EPERM, FileReason::kOthersMayWrite),
       "Der Ordner für Laufwerk C: /tmp/c darf von anderen Benutzern beschrieben werden (wenden "
       "Sie chmod go-w darauf an, oder wählen Sie einen anderen)"},
      {FileError(FileAction::kFolder, "/s/zanflash", EACCES, FileReason::kCannotBeOpened),
       "Der Ordner /s/zanflash kann nicht geöffnet werden: Zugriff verweigert"},
      {FileError(FileAction::kReadCurrentDirectory, std::string(), ENOENT),
       "Der aktuelle Ordner kann nicht gelesen werden: Datei oder Ordner nicht gefunden"},
      {FileError(FileAction::kRunLogFolder, "", EPERM, FileReason::kNone),
       "Kein Ordner dieses Benutzers für Laufprotokolle (HOME gehört einem anderen Benutzer)"},
      // An errno the table does not know: its number, not the system's English.
      {FileError(FileAction::kOpen, "/r", 133), "/r kann nicht geöffnet werden: Systemfehler 133"},
      // A sentence without parts is all there is.
      {FileError("cannot do it", "/x", EIO), "cannot do it"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileErrorText(c.error), c.text);
  }
  // Called without a language, both functions use the column set by the object at the top of the
  // test.
  EXPECT_EQ(FileReasonText(FileReason::kItIsRelease), "Es ist die Programmdatei");
  EXPECT_EQ(SystemErrorText(EROFS), "Das Dateisystem ist nur lesbar");
}

TEST(FileErrorTextTest, TheSystemsTextsInEnglishAreItsOwnAndEachIsReached) {
  // The English column shows the system's own words in the list of texts.
  std::vector<bool> reached(static_cast<std::size_t>(kOwnTextCount), false);
  // Errno values without a text of their own return no value and are skipped; the others mark
  // their text as reached.
  for (int e = 1; e < 256; ++e) {
    if (const std::optional<OwnText> text = SystemErrorTextOf(e)) {
      // The comparison holds while the process runs in the default C locale, where strerror
      // answers in English.
      EXPECT_STREQ(OwnTextPattern(*text, 1), std::strerror(e)) << OwnTextName(*text);
      reached[static_cast<std::size_t>(*text)] = true;
    }
  }
  // The system texts must stay together in the enumeration, from kSysNoEntry up to kSysOther. That
  // last one is left out because it serves unknown numbers. A text in between that no errno leads
  // to fails here.
  for (int i = static_cast<int>(OwnText::kSysNoEntry); i < static_cast<int>(OwnText::kSysOther);
       ++i) {
    EXPECT_TRUE(reached[static_cast<std::size_t>(i)]) << OwnTextName(static_cast<OwnText>(i));
  }
  EXPECT_EQ(SystemErrorTextIn(1, ENOSPC), std::strerror(ENOSPC));
  // Errno 0 means no error and gives an empty text.
  EXPECT_EQ(SystemErrorTextIn(3, 0), "");
}

// The failures the platform really raises carry their parts.
TEST(FileErrorTextTest, RealFailuresAreSaidInGerman) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char folder_pattern[] = "/tmp/zan-file-error-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_pattern), nullptr);
  const std::string folder = folder_pattern;
  const InLanguage german(2);
  try {
    // The parent folder "missing" does not exist, so creating the file fails with ENOENT.
    platform::File::Create(folder + "/missing/x");
    // Without this line a call that throws nothing would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(FileErrorText(error),
              folder + "/missing/x kann nicht angelegt werden: Datei oder Ordner nicht gefunden");
  }
  try {
    // The target is the folder itself, which cannot be replaced by a file.
    platform::ReplaceOwnFile(folder, "text", 0644);
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(FileErrorText(error), folder + " kann nicht geschrieben werden: Es ist ein Ordner");
  }
  // The same reason can be asked for without an exception.
  EXPECT_EQ(platform::WhyNotOwnFile(folder), FileReason::kItIsFolder);
  ::rmdir(folder.c_str());
}

}  // namespace
}  // namespace zan
