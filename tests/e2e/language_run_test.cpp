// Whole runs in German, French, Italian and Spanish: a failed flash and a bench of two, whose
// stderr and run logs must hold none of the program's own English sentences; the message of
// Ctrl-C in each language; bad usage, a file that cannot be written and the bench's refusals.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "payload/catalogue.h"
#include "payload/own_texts.h"
#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

// The words of a text: runs of letters (the bytes of UTF-8 letters count as letters), lower
// case; a token holding '/' (a device path) or '@' is no word.
std::set<std::string> Words(const std::string& text) {
  // Text is cut at white space into tokens, and each token into words at bytes that are no
  // letters. "COM1 (/dev/ttyUSB0): Keine Antwort" gives com, keine and antwort: the digit ends the
  // first word, and the token with slashes is dropped whole.
  std::set<std::string> words;
  std::string token;
  std::string word;
  auto flush_word = [&] {
    // The size is in bytes, so a two-letter word passes if one letter takes two bytes in UTF-8.
    // Shorter words are dropped.
    if (word.size() >= 3) {
      words.insert(word);
    }
    word.clear();
  };
  auto flush_token = [&] {
    if (token.find('/') == std::string::npos && token.find('@') == std::string::npos) {
      for (const char c : token) {
        const auto u = static_cast<unsigned char>(c);
        // The cast to unsigned char matters: std::isalpha and std::tolower are undefined for
        // negative values, which a plain char may hold for UTF-8 bytes. Bytes from 0x80 up count
        // as letters, so an accented word is not cut in two.
        if (std::isalpha(u) != 0 || u >= 0x80) {
          word.push_back(static_cast<char>(std::tolower(u)));
        } else {
          flush_word();
        }
      }
      flush_word();
    }
    token.clear();
  };
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      flush_token();
    } else {
      token.push_back(c);
    }
  }
  // The last token has no white space after it, so it must be flushed here or the text's last word
  // would be lost.
  flush_token();
  return words;
}

// The words of the program's own English texts that no text of `language` uses, neither of
// its own texts nor of its catalogue column: where one of them shows, an English text of ours
// was left untranslated.
std::set<std::string> EnglishOnlyWords(int language) {
  // The result is a set difference. For language 1 both sets get the same own texts, so nothing is
  // left and a check against it passes on anything.
  std::set<std::string> english;
  std::set<std::string> theirs;
  for (int i = 0; i < kOwnTextCount; ++i) {
    const auto text = static_cast<OwnText>(i);
    for (const std::string& word : Words(OwnTextPattern(text, 1))) {
      english.insert(word);
    }
    for (const std::string& word : Words(OwnTextPattern(text, language))) {
      theirs.insert(word);
    }
  }
  // Catalogue texts are Windows-1252; without the conversion their accented letters would not
  // match the UTF-8 bytes of a run's output. They only add to the words allowed, so English words
  // found solely in the catalogue are not looked for.
  for (int row = 0; row < kCatalogueRows; ++row) {
    for (const std::string& word :
         Words(Win1252ToUtf8(CatalogueText(static_cast<CatalogueRow>(row), language)))) {
      theirs.insert(word);
    }
  }
  std::set<std::string> only;
  for (const std::string& word : english) {
    if (theirs.count(word) == 0) {
      only.insert(word);
    }
  }
  return only;
}

// The English words of ours in text, leaving out the lines that are the run's events (JSON
// with English keys) and those of the configuration dump ("Main Length  = 27758"), which is
// the debug dump's and English in every language.
std::vector<std::string> EnglishIn(const std::string& text, int language) {
  const std::set<std::string> english = EnglishOnlyWords(language);
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if ((!line.empty() && line[0] == '{') || line.find(" = ") != std::string::npos) {
      continue;
    }
    for (const std::string& word : Words(line)) {
      if (english.count(word) != 0) {
        // Each hit carries its whole line, so a failed comparison with the empty vector prints
        // where the English stands.
        found.push_back(word + " in: " + line);
      }
    }
  }
  return found;
}

// One language under test: code goes into the release recipe and the test's name, index selects
// the column in SayIn, OwnTextPattern and CatalogueText, where 1 is English. The two must name the
// same language, or the expected texts would be in another one than the release.
struct Language {
  const char* code;
  int index;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Language. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const Language& language, std::ostream* os) {
  *os << language.code;
}

const Language kLanguagesTried[] = {{"de", 2}, {"fr", 3}, {"it", 4}, {"es", 5}};

// WholeRunFixture already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base.
class LanguageRunTest : public WholeRunFixture, public testing::WithParamInterface<Language> {
 protected:
  // The release takes its language from the test's parameter, so each test gets one in the
  // language it then checks for. The Ctrl-C test asks for the big image, the others for the
  // default.
  std::string Release(Image main = Image::kMain) const {
    ReleaseSpec recipe;
    recipe.main = main;
    recipe.language = GetParam().code;
    return Workshop::Get().Release(recipe);
  }
  // Joins all files of the run-log folder, since a bench may leave more than one. Call it after
  // the run has finished, when the logs are complete.
  std::string RunLogs() const {
    std::string all;
    for (const std::string& name : Names(StateHome() + "/zanflash")) {
      all += ReadWholeFile(StateHome() + "/zanflash/" + name);
    }
    return all;
  }
};

// Both directions are needed: a detector that found nothing would let every later comparison with
// an empty vector pass, and one that flagged translated words would fail good runs.
TEST(LanguageWordsTest, TheDetectorSeesAnEnglishVerdictAndPassesItsTranslation) {
  // The check of the runs below, tried on texts whose answer is known.
  for (const Language& language : kLanguagesTried) {
    const std::string where = "COM1 (/dev/ttyUSB0): ";
    EXPECT_FALSE(EnglishIn(SayIn(1, OwnText::kNoVerdictMain, {where}), language.index).empty());
    EXPECT_TRUE(
        EnglishIn(SayIn(language.index, OwnText::kNoVerdictMain, {where}), language.index).empty())
        << language.code;
  }
}

// Before a release is known, the locale speaks: bad usage and the bare program's refusal.
class LocaleRunTest : public WholeRunFixture {};

TEST_F(LocaleRunTest, BadUsageAndTheBareProgramSpeakTheLocale_sLanguage) {
  // The last two rows are the fallback: a locale in a language without texts of its own, and the C
  // locale, both get English.
  const struct {
    const char* lang;
    int language;
  } cases[] = {{"de_DE.UTF-8", 2}, {"fr_FR.UTF-8", 3}, {"it_IT.UTF-8", 4},
               {"es_ES.UTF-8", 5}, {"nl_NL.UTF-8", 1}, {"C.UTF-8", 1}};
  for (const auto& c : cases) {
    // LC_ALL and LC_MESSAGES outrank LANG, so they are emptied, which counts as unset; otherwise
    // the test machine's own locale would decide the language.
    const std::map<std::string, std::string> locale{
        {"LANG", c.lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    const CliRun usage = RunCli("", {"--bogus"}, locale);
    ASSERT_TRUE(usage.finished);
    EXPECT_EQ(usage.exit_status, 4);
    EXPECT_EQ(usage.err, SayIn(c.language, OwnText::kUsageTryHelp,
                               {"zanflash-cli",
                                SayIn(c.language, OwnText::kUsageUnknownOption, {"--bogus"})}) +
                             "\n")
        << c.lang;
    const CliRun bare = RunCli("", {}, locale);
    ASSERT_TRUE(bare.finished);
    EXPECT_EQ(bare.exit_status, 4);
    // The value put into the sentence is not checked: "@" marks its place, and only the text
    // before it is compared. rfind with position 0 tests whether stderr begins with that text.
    const std::string refusal = SayIn(c.language, OwnText::kCliNoFirmware, {"@"});
    const std::string head = refusal.substr(0, refusal.find('@'));
    EXPECT_EQ(bare.err.rfind("zanflash-cli: " + head, 0), 0u) << c.lang << ": " << bare.err;
  }
}

// The rest of bad usage, and the refusal of a --log file, before a release is known.
TEST_F(LocaleRunTest, UsageAndTheLogRefusalSpeakTheLocale_sLanguage) {
  const std::string release = Workshop::Get().Release({});
  const struct {
    const char* lang;
    int language;
  } cases[] = {{"de_DE.UTF-8", 2},
               {"fr_FR.UTF-8", 3},
               {"it_IT.UTF-8", 4},
               {"es_ES.UTF-8", 5},
               {"C.UTF-8", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    const std::map<std::string, std::string> locale{
        {"LANG", c.lang}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}};
    // Builds the whole expected stderr of a usage error: the message is itself a translated text,
    // set as a value into the sentence that points to the help.
    const auto usage = [&c](const std::string& message) {
      return SayIn(c.language, OwnText::kUsageTryHelp, {"zanflash-cli", message}) + "\n";
    };
    const CliRun identify = RunCli(release, {"--identify", "--flash"}, locale);
    ASSERT_TRUE(identify.finished);
    EXPECT_EQ(identify.exit_status, 4);
    EXPECT_EQ(identify.err, usage(SayIn(c.language, OwnText::kUsageNotWithIdentify, {"--flash"})));
    // Descriptor 9 must not be open in the program, so the test relies on the child inheriting no
    // such descriptor.
    const CliRun events = RunCli(release, {"--events-fd", "9"}, locale);
    ASSERT_TRUE(events.finished);
    EXPECT_EQ(events.exit_status, 4);
    EXPECT_EQ(events.err, usage(SayIn(c.language, OwnText::kUsageEventsFdNotOpen, {"9"})));
    // The working folder exists but is a folder, which gives the refusal its translated reason.
    const CliRun log = RunCli(release, {"--flash", "--log", WorkingFolder()}, locale);
    ASSERT_TRUE(log.finished);
    EXPECT_EQ(log.exit_status, 4);
    EXPECT_EQ(log.err, "zanflash-cli: " +
                           SayIn(c.language, OwnText::kUsageRefusingLog,
                                 {WorkingFolder(), SayIn(c.language, OwnText::kFileItIsFolder)}) +
                           "\n");
    // English is left out because its list of English-only words is empty and the check would
    // prove nothing.
    if (c.language != 1) {
      EXPECT_EQ(EnglishIn(identify.err + events.err + log.err, c.language),
                std::vector<std::string>{});
    }
    // The German lines are also written out in full, so a wrong text in the table itself is
    // noticed; the expectations above take their wording from that same table.
    if (c.language == 2) {
      EXPECT_EQ(events.err, "zanflash-cli: --events-fd 9 ist nicht geöffnet (siehe --help)\n");
      EXPECT_EQ(log.err,
                "zanflash-cli: --log " + WorkingFolder() + " wird abgelehnt: Es ist ein Ordner\n");
    }
  }
}

// A file that cannot be written: the run log named in a folder that does not exist.
TEST_P(LanguageRunTest, ARunLogThatCannotBeWrittenIsSaidInTheRelease_sLanguage) {
  const Language language = GetParam();
  StartSim(2);
  const std::string path = WorkingFolder() + "/missing/run.log";
  // The locale is set to C, which alone would give English, so a translated message can only come
  // from the release's language.
  const CliRun run = RunCli(Release(), {"--log", path}, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  // Three texts are nested: the system's reason inside the sentence about the file, inside the one
  // about the missing run log. It is searched for, not compared whole, because stderr also holds
  // the rest of the run.
  const std::string said = "zanflash-cli: " +
                           SayIn(language.index, OwnText::kNoRunLog,
                                 {SayIn(language.index, OwnText::kFileWrite,
                                        {path, SayIn(language.index, OwnText::kSysNoEntry)})}) +
                           "\n";
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  if (language.index == 2) {
    EXPECT_NE(run.err.find("zanflash-cli: kein Laufprotokoll: " + path +
                           " kann nicht geschrieben werden: Datei oder Ordner nicht gefunden\n"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(EnglishIn(run.err, language.index), std::vector<std::string>{}) << run.err;
}

// The bench's refusals: a limit on open files too low for it, and no device at all.
TEST_P(LanguageRunTest, TheBenchRefusesInTheRelease_sLanguage) {
  const Language language = GetParam();
  const std::string release = Release();
  const QString prlimit = QStandardPaths::findExecutable("prlimit");
  // Where prlimit is not installed, only this half is passed over; the refusal without a device is
  // still checked below.
  if (!prlimit.isEmpty()) {
    // 40:40 sets the soft and the hard limit, so an unprivileged program cannot raise its way out.
    // The 40 paths named below do not exist, which means the refusal has to come from their count.
    std::vector<std::string> arguments{"--nofile=40:40", ZAN_FLASH_CLI, "--build",
                                       release,          "--flash",     "--all"};
    for (int n = 1; n <= 40; ++n) {
      arguments.push_back("--port");
      arguments.push_back(WorkingFolder() + "/absent" + std::to_string(n));
    }
    // The program is started through prlimit and not by RunCli, so its folders and locale are
    // handed over here.
    const ToolResult refused = RunTool(prlimit.toStdString(), arguments, WorkingFolder(),
                                       {{"ZANFLASH_DRIVE_C", DriveC()},
                                        {"XDG_STATE_HOME", StateHome()},
                                        {"LANG", "C.UTF-8"},
                                        {"LC_ALL", ""}},
                                       90000);
    ASSERT_TRUE(refused.finished) << refused.err;
    EXPECT_EQ(refused.exit_status, 4) << refused.err;
    // The sentence up to its second value, and the words after the last.
    const std::string pattern = SayIn(language.index, OwnText::kBenchTooMany, {"40", "\x01"});
    EXPECT_EQ(refused.err.rfind("zanflash-cli: " + pattern.substr(0, pattern.find('\x01')), 0), 0u)
        << refused.err;
    // Here the marker stands for the fifth value, and only the text behind it is looked for.
    const std::string tail =
        SayIn(language.index, OwnText::kBenchTooMany, {"", "", "", "", "\x01"});
    EXPECT_NE(refused.err.find(tail.substr(tail.find('\x01') + 1)), std::string::npos)
        << refused.err;
    EXPECT_EQ(EnglishIn(refused.err, language.index), std::vector<std::string>{}) << refused.err;
    if (language.index == 2) {
      EXPECT_EQ(refused.err.rfind("zanflash-cli: 40 Geräte auf einmal brauchen ", 0), 0u)
          << refused.err;
      EXPECT_NE(refused.err.find(" Geräte passen; heben Sie die harte Grenze an"),
                std::string::npos)
          << refused.err;
    }
  }
  // COM1 is mapped to nothing, so --port 1 names a port without a device and the bench has none to
  // work on: exit 2, not the 4 of the refusal above.
  const CliRun none = RunCli(release, {"--flash", "--all", "--port", "1"},
                             {{"ZANFLASH_COM1", ""}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  ASSERT_TRUE(none.finished);
  EXPECT_EQ(none.exit_status, 2) << none.err;
  EXPECT_EQ(none.err, "zanflash-cli: " +
                          SayIn(language.index, OwnText::kBenchNoDevice,
                                {SayIn(language.index, OwnText::kBenchNoPortDevice)}) +
                          "\n");
  EXPECT_EQ(EnglishIn(none.err, language.index), std::vector<std::string>{}) << none.err;
}

TEST_P(LanguageRunTest, AFailedFlashSpeaksTheRelease_sLanguage) {
  const Language language = GetParam();
  StartSim(2, {"--verdict", "silent"});
  const CliRun run = RunCli(Release(), {"--flash"}, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const std::vector<std::string> err = Lines(run.err);
  ASSERT_FALSE(err.empty());
  // The closing line, in the release's language.
  const std::string verdict = SayIn(language.index, OwnText::kNoVerdictMain, {""});
  EXPECT_GE(err.back().size(), verdict.size());
  // std::min keeps the start from wrapping below zero: with a line of 10 bytes and a verdict of 60
  // it is 10 - 10 = 0, and the comparison fails normally where substr would otherwise throw.
  EXPECT_EQ(err.back().substr(err.back().size() - std::min(err.back().size(), verdict.size())),
            verdict)
      << run.err;
  EXPECT_EQ(EnglishIn(run.err, language.index), std::vector<std::string>{}) << run.err;
  const std::string log = RunLogs();
  // The translated heading must be found first; an empty log would pass the search for English
  // words.
  ASSERT_NE(log.find(SayIn(language.index, OwnText::kLogEventLog)), std::string::npos) << log;
  EXPECT_EQ(EnglishIn(log, language.index), std::vector<std::string>{});
}

TEST_P(LanguageRunTest, ABenchOfTwoSpeaksTheRelease_sLanguage) {
  const Language language = GetParam();
  // One modem succeeds and the other never answers, so the table shows both outcomes, and the one
  // failure makes the whole bench exit 1.
  StartSim(1);
  StartSim(2, {"--verdict", "silent"});
  const CliRun run =
      RunCli(Release(), {"--flash", "--all", "--port", ComPath(1), "--port", ComPath(2)},
             {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // The table's heading and both outcomes in the language.
  for (const OwnText text : {OwnText::kBenchDevice, OwnText::kBenchOutcome, OwnText::kBenchFlashed,
                             OwnText::kBenchFailed}) {
    EXPECT_NE(run.err.find(SayIn(language.index, text)), std::string::npos)
        << OwnTextName(text) << "\n"
        << run.err;
  }
  EXPECT_EQ(EnglishIn(run.err, language.index), std::vector<std::string>{}) << run.err;
  const std::string logs = RunLogs();
  EXPECT_NE(logs.find(SayIn(language.index, OwnText::kLogEventLog)), std::string::npos) << logs;
  EXPECT_EQ(EnglishIn(logs, language.index), std::vector<std::string>{});
}

TEST_P(LanguageRunTest, IdentifySpeaksTheRelease_sLanguage) {
  const Language language = GetParam();
  StartSim(2);
  // A modem of another product beside the right one brings out the sentence for foreign modems;
  // the exit status stays 0.
  StartSim(3, {"--ati3", "QX 33.6 Voice", "--model", "QX336"});
  const CliRun run = RunCli(Release(), {"--identify"}, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
  StopSims();
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find(SayIn(language.index, OwnText::kIdFoundOther)), std::string::npos)
      << run.err;
  EXPECT_EQ(EnglishIn(run.err, language.index), std::vector<std::string>{}) << run.err;
}

TEST_P(LanguageRunTest, CtrlCDuringTheUploadSaysSoWholeInTheLanguage) {
  const Language language = GetParam();
  StartSim(2, {"--baud", "115200"});
  // This has to come before systemEnvironment() below, which copies the process's environment as
  // it is at that moment.
  ExportEnvironment();
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LANG", "C.UTF-8");
  environment.remove("LC_ALL");
  run.setProcessEnvironment(environment);
  run.setWorkingDirectory(QString::fromStdString(WorkingFolder()));
  // The run is started directly because the signal needs its process id while it is still going.
  run.start(ZAN_FLASH_CLI, {"--build", QString::fromStdString(Release(Image::kBig)), "--flash"});
  ASSERT_TRUE(run.waitForStarted());
  // Once the upload runs, Ctrl-C.
  std::string err;
  // A percent sign on stderr is taken as the sign that the upload has begun. The wait is at most
  // about 600 times 100 ms, one minute.
  for (int i = 0; i < 600 && err.find('%') == std::string::npos; ++i) {
    run.waitForReadyRead(100);
    err += run.readAllStandardError().toStdString();
  }
  ASSERT_NE(err.find('%'), std::string::npos) << "no upload began:\n" << err;
  ::kill(static_cast<pid_t>(run.processId()), SIGINT);
  ASSERT_TRUE(run.waitForFinished(30000));
  // Adds what came after the last read in the loop; the interrupt's message is in this part.
  err += run.readAllStandardError().toStdString();
  StopSims();
  // 130 is the shell's convention for an end by signal: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.exitCode(), 130) << err;
  const std::string device = "COM2 (" + ComPath(2) + ")";
  const std::string message =
      SayIn(language.index, OwnText::kStoppedInFlashLeft, {"zanflash-cli", "SIGINT", device});
  EXPECT_NE(err.find(message), std::string::npos) << err;
  // No row of the catalogue is quoted inside it.
  EXPECT_EQ(message.find('"'), std::string::npos);
  const std::string row =
      Win1252ToUtf8(CatalogueText(CatalogueRow::kFlashModeResetting, language.index));
  EXPECT_EQ(err.find(row), std::string::npos) << err;
}

// The last argument names each instance by its code, as in
// Languages/LanguageRunTest.IdentifySpeaksTheRelease_sLanguage/de. Codes must be unique and made
// of letters, digits or underscores, as GoogleTest demands of test names.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageRunTest, testing::ValuesIn(kLanguagesTried),
                         [](const testing::TestParamInfo<Language>& info) {
                           return std::string(info.param.code);
                         });

}  // namespace
}  // namespace zan::test
