// Whole runs of zanflash-cli against simulated modems: the exact event log on stdout, the exit
// status, what each modem received (its transcript) and the images it saved, and that no
// temporary file is left behind.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "payload/own_texts.h"
#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {
namespace {

const char kStartUp[] = "ZAN 56K q3 flash utility initialized...";
const char kOneModem[] = "Press the FLASH! button to begin flashing the currently selected modem.";
const char kSeveralModems[] =
    "Ensure that the correct modem is selected, and press the FLASH! button.";
const char kComplete[] = "Complete.";

// Transcript placeholders for a complete upload of an image.
const char kUploadMain[] = "<upload main>";
const char kUploadBoot[] = "<upload boot>";
// The main image arrived whole, yet the boot loader reports "No RX data timeout".
const char kUploadMainRefused[] = "<upload main, refused>";
const char kRewrite[] = "command AT&F1S0=0&W&F2S0=0&W1YZ";

std::string Port(const char* text, int port) {
  return text + std::to_string(port) + ".";
}

// The log of the main-code phase on `port`, from the member copy to the restart of the code.
std::vector<std::string> MainPhase(int port) {
  return {"Flash data integrity check passed..  (2)",
          Port("Entering FLASH mode on COM", port),
          "Modem needs flash update #1..  (2)",
          Port("Programming FLASHROM on COM", port),
          "Flash file upload sent successfully.",
          "Checking modem integrity...",
          "Modem responded correctly -- starting modem code."};
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// What a modem in command mode receives through a scan and a main-code flash.
const std::vector<std::string> kScanned{"command AT", "command ATI3"};
const std::vector<std::string> kFlashedMain{"command AT",       "command ATI3", "command ATY14",
                                            "command ATGBOOT5", "boot ATI0",    "boot AT{A}",
                                            kUploadMain,        "boot ATGM",    kRewrite};

// The last line of a text (without its line end).
std::string LastLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  return lines.empty() ? std::string() : lines.back();
}

// Whether `text` matches `pattern`, in which "*" stands for any text.
bool Matches(const std::string& text, const std::string& pattern) {
  if (pattern.empty()) {
    return text.empty();
  }
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (Matches(text.substr(skip), pattern.substr(1))) {
        return true;
      }
    }
    return false;
  }
  return !text.empty() && text[0] == pattern[0] && Matches(text.substr(1), pattern.substr(1));
}

struct SimSpec {
  int port;
  std::vector<std::string> options;
};

struct CliCase {
  const char* name;
  ReleaseSpec release;
  std::vector<SimSpec> sims;
  std::vector<std::string> arguments;
  int exit_status;
  std::vector<std::string> out;
  // Per port: the whole transcript, and the images saved, in order.
  std::vector<std::pair<int, std::vector<std::string>>> transcripts;
  std::vector<std::pair<int, std::vector<Image>>> images;
  // Lines that stderr must hold, and its last line, the verdict ("@N" stands for COMn's device,
  // "*" for any text).
  std::vector<std::string> err_lines;
  std::string verdict;
};

// Test names say which case failed; the bytes of the case would say nothing.
void PrintTo(const CliCase& c, std::ostream* os) {
  *os << c.name;
}

ReleaseSpec English() {
  return ReleaseSpec{};
}

// Boot code for the model "ZQ3B1": a modem whose answer to ATI0 holds it needs it.
ReleaseSpec EnglishWithBoot() {
  ReleaseSpec recipe;
  recipe.with_boot = true;
  recipe.boot_model = "ZQ3B1";
  return recipe;
}

ReleaseSpec BootOnly() {
  ReleaseSpec recipe = EnglishWithBoot();
  recipe.boot_only = true;
  return recipe;
}

ReleaseSpec Language(const char* language) {
  ReleaseSpec recipe;
  recipe.language = language;
  return recipe;
}

ReleaseSpec ForCountry(int country) {
  ReleaseSpec recipe;
  recipe.countries = {country};
  return recipe;
}

const CliCase kCases[] = {
    {"no_modem_at_all",
     English(),
     {},
     {"--flash"},
     2,
     {kStartUp, "No modems found to FLASH.",
      "Ensure that you have your modem installed and press the \"Start Over\" button.", kComplete},
     {},
     {},
     {"COM1  @1  No modem found.  (no such device)"},
     "zanflash-cli: no modem found on COM1 (@1): no such device, COM2 (@2): no such device, COM3 "
     "(@3): no such device, COM4 (@4): no such device"},

    {"one_modem_flashed_without_boot_code",
     English(),
     {{2, {}}},
     {"--flash"},
     0,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (2)",
      "Entering FLASH mode on COM2.", "Modem needs flash update #1..  (2)",
      "Programming FLASHROM on COM2.", "Flash file upload sent successfully.",
      "Checking modem integrity...", "Modem responded correctly -- starting modem code.",
      "Resetting modem...", kComplete},
     {{2, kFlashedMain}},
     {{2, {Image::kMain}}},
     {"COM1  @1  No modem found.  (no such device)",
      "COM2  @2  ZAN 56K q3 modem found.  [x] selected"},
     "zanflash-cli: COM2 (@2): flashed main image %main bytes in * s; the modem code started"},

    // The boot phase asks, is refused, restarts the modem code and hands over to the main code.
    {"boot_code_the_modem_does_not_need",
     EnglishWithBoot(),
     {{2, {}}},
     {"--flash"},
     0,
     Join({{kStartUp, "Device present on COM2.", kOneModem,
            "Flash data integrity check passed..  (1)", "Entering FLASH mode on COM2.",
            "Modem does not need flash update #1..  (1)"},
           MainPhase(2),
           {"Resetting modem...", kComplete}}),
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0", "boot ATGM",
        "command ATGBOOT5", "boot ATI0", "boot AT{A}", kUploadMain, "boot ATGM", kRewrite}}},
     {{2, {Image::kMain}}},
     {},
     "zanflash-cli: COM2 (@2): flashed main image %main bytes in * s; the modem code started"},

    {"boot_code_the_modem_needs",
     EnglishWithBoot(),
     {{2, {"--model", "ZQ3B1/ZQ3M56"}}},
     {"--flash"},
     0,
     Join({{kStartUp, "Device present on COM2.", kOneModem,
            "Flash data integrity check passed..  (1)", "Entering FLASH mode on COM2.",
            "Modem needs flash update #1..  (1)", "Programming FLASHROM on COM2.",
            "Flash file upload sent successfully.", "Checking modem integrity...",
            "Modem responded correctly -- starting modem code."},
           MainPhase(2),
           {"Resetting modem...", kComplete}}),
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot AT{A}", kUploadBoot, "boot ATGM", "command ATGBOOT5", "boot ATI0", "boot AT{A}",
        kUploadMain, "boot ATGM", kRewrite}}},
     {{2, {Image::kBoot, Image::kMain}}},
     {},
     "zanflash-cli: COM2 (@2): flashed boot image %boot bytes and main image %main bytes in * s; "
     "the modem code started"},

    // The boot code is programmed, but the boot loader does not answer the start request: the
    // run ends there (states 40, 95, 99) and the main code is not flashed.
    {"boot_code_programmed_but_not_restarted",
     EnglishWithBoot(),
     {{2, {"--model", "ZQ3B1/ZQ3M56", "--silent-on", "ATGM"}}},
     {"--flash"},
     1,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (1)",
      "Entering FLASH mode on COM2.", "Modem needs flash update #1..  (1)",
      "Programming FLASHROM on COM2.", "Flash file upload sent successfully.",
      "Checking modem integrity...", "Modem is not responding...", kComplete},
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot AT{A}", kUploadBoot, "boot ATGM"}}},
     {{2, {Image::kBoot}}},
     {},
     "zanflash-cli: COM2 (@2): flash failed: the modem code did not start after the boot image "
     "(the boot loader did not answer)"},

    // The boot loader refuses the main image: the code is restarted and the profiles rewritten
    // as after a success, but the run failed.
    {"main_code_refused_by_the_boot_loader",
     English(),
     {{2, {"--verdict", "rx-timeout"}}},
     {"--flash"},
     1,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (2)",
      "Entering FLASH mode on COM2.", "Modem needs flash update #1..  (2)",
      "Programming FLASHROM on COM2.", "Flash file upload sent successfully.",
      "Flash programming was not successful.", "Modem responded correctly -- starting modem code.",
      "Resetting modem...", kComplete},
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot AT{A}", kUploadMainRefused, "boot ATGM", kRewrite}}},
     {{2, {Image::kMain}}},
     {},
     "zanflash-cli: COM2 (@2): flash failed: the boot loader answered \"No RX data timeout\" to "
     "the main image"},

    // Found in its boot loader with damaged code: no ATGBOOT5, the country check and the model
    // check go to the boot loader.
    {"modem_with_corrupt_code",
     English(),
     {{2, {"--start", "boot", "--code", "corrupt"}}},
     {"--flash"},
     0,
     Join({{kStartUp, "Modem is in flash mode... resetting COM2.", "Modem code is corrupt on COM",
            kOneModem},
           MainPhase(2),
           {"Resetting modem...", kComplete}}),
     {{2,
       {"boot AT", "boot ATGM", "boot ATI3", "boot ATY14", "boot ATI0", "boot AT{A}", kUploadMain,
        "boot ATGM", kRewrite}}},
     {{2, {Image::kMain}}},
     {},
     "zanflash-cli: COM2 (@2): flashed main image %main bytes in * s; the modem code started"},

    // The incompatibility ending: no member is copied, the sound file is gone again.
    {"country_mismatch",
     ForCountry(1),
     {{2, {}}},
     {"--flash"},
     3,
     {kStartUp, "Device present on COM2.", kOneModem},
     {{2, {"command AT", "command ATI3", "command ATY14"}}},
     {{2, {}}},
     {"Incorrect flash utility for modem."},
     "zanflash-cli: COM2 (@2): incompatible modem: it reports none of this release's countries; "
     "nothing was programmed"},

    {"two_modems_box_4_wins",
     English(),
     {{2, {}}, {4, {}}},
     {"--flash"},
     0,
     Join({{kStartUp, "Device present on COM2.", "Device present on COM4.", kSeveralModems},
           MainPhase(4),
           {"Resetting modem...", kComplete}}),
     {{2, kScanned}, {4, kFlashedMain}},
     {{2, {}}, {4, {Image::kMain}}},
     {"COM2  @2  ZAN 56K q3 modem found.  [ ] selectable",
      "COM4  @4  ZAN 56K q3 modem found.  [x] selected"},
     "zanflash-cli: COM4 (@4): flashed main image %main bytes in * s; the modem code started"},

    {"two_modems_port_2_ticked",
     English(),
     {{2, {}}, {4, {}}},
     {"--flash", "--port", "2"},
     0,
     Join({{kStartUp, "Device present on COM2.", "Device present on COM4.", kSeveralModems},
           MainPhase(2),
           {"Resetting modem...", kComplete}}),
     {{2, kFlashedMain}, {4, kScanned}},
     {{2, {Image::kMain}}, {4, {}}},
     {"COM2  @2  ZAN 56K q3 modem found.  [x] selected",
      "COM4  @4  ZAN 56K q3 modem found.  [ ] selectable"},
     "zanflash-cli: COM2 (@2): flashed main image %main bytes in * s; the modem code started"},

    {"two_modems_port_3_refused",
     English(),
     {{2, {}}, {4, {}}},
     {"--flash", "--port", "3"},
     4,
     {kStartUp, "Device present on COM2.", "Device present on COM4.", kSeveralModems},
     {{2, kScanned}, {4, kScanned}},
     {},
     {"COM2  @2  ZAN 56K q3 modem found.  [ ] selectable",
      "COM4  @4  ZAN 56K q3 modem found.  [x] selected"},
     "zanflash-cli: COM3 (@3) has no modem that can be flashed; nothing was done"},

    // The boot loader never says "Prog HEX": the image file goes at once.
    {"hex_programming_unanswered",
     English(),
     {{2, {"--silent-on", "AT{A}"}}},
     {"--flash"},
     1,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (2)",
      "Entering FLASH mode on COM2.", "Modem needs flash update #1..  (2)",
      "Modem not responding -- aborting.", kComplete},
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot AT{A}"}}},
     {{2, {}}},
     {},
     "zanflash-cli: COM2 (@2): flash failed: the boot loader did not switch to Intel HEX "
     "programming (no \"Prog HEX\" answer); nothing was programmed"},

    // COM1 answers nothing, the modem is on COM3; the texts come in UTF-8.
    {"german_build",
     Language("de"),
     {{1, {"--silent-on", "*"}}, {3, {}}},
     {"--flash"},
     0,
     {"ZAN 56K q3 Flash-Utility wird initialisiert...", "Kein Gerät gefunden an COM1.",
      "Ein Gerät wurde gefunden an COM3.",
      "Drücken Sie den FLASH! Button um das ausgewählte Modem zu flashen.",
      "Keine Fehler beim überprüfen der Flash-Daten gefunden..  (2)",
      "Starte die Flash-Phase an COM3.", "Das Modem benötigt das Flash-Update #1..  (2)",
      "Programmiere FLASHROM...3.", "Code wurde erfolgreich geflasht.",
      "Überprüfe die Flash-Daten...", "Das Modem antwortet korrekt -- starte den Code.",
      "Modem zurücksetzen...", "Fertig."},
     {{3, kFlashedMain}},
     {{3, {Image::kMain}}},
     {"COM1  @1  No modem found.  (am Port kam keine Antwort)",
      "COM3  @3  ZAN 56K q3 modem found.  [x] ausgewählt"},
     "zanflash-cli: COM3 (@3): in * s geflasht: Hauptcode %main Bytes; der Modem-Code wurde "
     "gestartet"},

    // A modem whose code is missing, in Italian.
    {"italian_build",
     Language("it"),
     {{2, {"--start", "boot", "--code", "missing"}}},
     {"--flash"},
     0,
     {"ZAN 56K q3 utilita \"Flash\" inizializzata...",
      "Modem su COMx in stato \"flash\"... si riassetta.2.", "Il codice modem su COMx e' mancante.",
      "Premere il pulsante FLASH! per far lampeggiare il modem correntemente selezionato.",
      "Controllo dei dati \"flash\" passato..  (2)", "Accesso al modulo \"Flash\" su COM2.",
      "Modem necessita dell'aggiornamento Flash #1..  (2)", "Programmare FLASHROM su COM2.",
      "Il \"Flash file\" caricato inviato con successo.", "Controllo dell'integrita' del modem...",
      "Il modem ha risposto correttamente -- inizia il codice del modem.",
      "Reset automatico del modem...", "Completo."},
     {{2,
       {"boot AT", "boot ATGM", "boot ATI3", "boot ATY14", "boot ATI0", "boot AT{A}", kUploadMain,
        "boot ATGM", kRewrite}}},
     {{2, {Image::kMain}}},
     {},
     "zanflash-cli: COM2 (@2): aggiornamento riuscito in * s: codice principale %main byte; il "
     "codice del modem è partito"},

    // The boot loader says the modem needs no update: nothing is programmed, status 5.
    {"modem_up_to_date",
     English(),
     {{2, {"--model", "ZQ3M57"}}},
     {"--flash"},
     5,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (2)",
      "Entering FLASH mode on COM2.", "Modem does not need flash update #1..  (2)", kComplete},
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot ATGM"}}},
     {{2, {}}},
     {},
     "zanflash-cli: COM2 (@2): up to date: the modem needs no update; nothing was programmed"},

    // A release with boot code alone: the boot image programmed and the modem code started is a
    // success, and nothing more is sent.
    {"boot_only_release",
     BootOnly(),
     {{2, {"--model", "ZQ3B1"}}},
     {"--flash"},
     0,
     {kStartUp, "Device present on COM2.", kOneModem, "Flash data integrity check passed..  (1)",
      "Entering FLASH mode on COM2.", "Modem needs flash update #1..  (1)",
      "Programming FLASHROM on COM2.", "Flash file upload sent successfully.",
      "Checking modem integrity...", "Modem responded correctly -- starting modem code.",
      kComplete},
     {{2,
       {"command AT", "command ATI3", "command ATY14", "command ATGBOOT5", "boot ATI0",
        "boot AT{A}", kUploadBoot, "boot ATGM"}}},
     {{2, {Image::kBoot}}},
     {},
     "zanflash-cli: COM2 (@2): flashed boot image %boot bytes in * s; the modem code started"},

    // Without --flash the scan is all: status 0 when a modem is there.
    {"found_without_flash",
     English(),
     {{2, {}}, {4, {}}},
     {},
     0,
     {kStartUp, "Device present on COM2.", "Device present on COM4.", kSeveralModems},
     {{2, kScanned}, {4, kScanned}},
     {},
     {"COM4  @4  ZAN 56K q3 modem found.  [x] selected"},
     "zanflash-cli: ZAN 56K q3 modems found on COM2 (@2), COM4 (@4); COM4 is selected; nothing "
     "was programmed (--flash flashes it)"},
};

// The transcript with its placeholders replaced by the upload lines of the images.
std::vector<std::string> Expand(std::vector<std::string> transcript) {
  for (std::string& line : transcript) {
    if (line == kUploadMain) {
      line = Workshop::Get().UploadLine(Image::kMain);
    } else if (line == kUploadBoot) {
      line = Workshop::Get().UploadLine(Image::kBoot);
    } else if (line == kUploadMainRefused) {
      line = Workshop::Get().UploadLine(Image::kMain);
      line.replace(line.find("verdict=success"), 15, "verdict=rx-timeout");
    }
  }
  return transcript;
}

// The records of an image, each without its line end.
std::vector<std::string> Records(Image image) {
  std::vector<std::string> records;
  for (std::string line : Lines(Workshop::Get().ImageText(image))) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    records.push_back(line);
  }
  return records;
}

class CliRunCases : public WholeRunFixture, public testing::WithParamInterface<CliCase> {
 protected:
  // The text with "@N" replaced by COMn's device and "%main", "%boot" by the images' sizes.
  std::string Fill(std::string text) const {
    const std::pair<const char*, std::string> tokens[] = {
        {"@1", ComPath(1)},
        {"@2", ComPath(2)},
        {"@3", ComPath(3)},
        {"@4", ComPath(4)},
        {"%main", std::to_string(Workshop::Get().ImageText(Image::kMain).size())},
        {"%boot", std::to_string(Workshop::Get().ImageText(Image::kBoot).size())}};
    for (const auto& [token, value] : tokens) {
      for (std::size_t at = text.find(token); at != std::string::npos;
           at = text.find(token, at + value.size())) {
        text.replace(at, std::string(token).size(), value);
      }
    }
    return text;
  }
};

TEST_P(CliRunCases, Run) {
  const CliCase& c = GetParam();
  Workshop& workshop = Workshop::Get();
  const std::string release = workshop.Release(c.release);
  for (const SimSpec& sim : c.sims) {
    StartSim(sim.port, sim.options);
  }
  const CliRun run = RunCli(release, c.arguments);
  StopSims();

  ASSERT_TRUE(run.finished) << "zanflash-cli did not end; stdout so far ends with "
                            << (run.out.empty() ? "" : run.out.back());
  EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
  EXPECT_EQ(run.out, c.out) << run.err;
  for (const auto& [port, expected] : c.transcripts) {
    EXPECT_EQ(Transcript(port), Expand(expected)) << "COM" << port;
  }
  for (const auto& [port, images] : c.images) {
    const std::vector<std::string> saved = SavedImages(port);
    ASSERT_EQ(saved.size(), images.size()) << "COM" << port;
    for (std::size_t i = 0; i < images.size(); ++i) {
      EXPECT_TRUE(saved[i] == workshop.ImageText(images[i]))
          << "COM" << port << ": image " << i + 1 << " differs from the HEX in the build";
    }
  }
  for (const std::string& line : c.err_lines) {
    EXPECT_NE(("\n" + run.err).find("\n" + Fill(line) + "\n"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Matches(LastLine(run.err), Fill(c.verdict)))
      << "the verdict is\n  " << LastLine(run.err) << "\nnot\n  " << Fill(c.verdict);
  // A run that pressed FLASH! left its run log, ending with the same verdict and status.
  const std::string folder = StateHome() + "/zanflash";
  const std::vector<std::string> logs = Names(folder);
  const bool flashed =
      run.exit_status != 2 && run.exit_status != 4 &&
      std::find(c.arguments.begin(), c.arguments.end(), "--flash") != c.arguments.end();
  ASSERT_EQ(logs.size(), flashed ? 1u : 0u) << folder;
  if (flashed) {
    const std::vector<std::string> log = Lines(ReadWholeFile(folder + "/" + logs[0]));
    ASSERT_GE(log.size(), 2u);
    // Its headings speak the release's language.
    const int language = LanguageOfLocaleName(c.release.language);
    const std::string verdict = LastLine(run.err).substr(14);
    const std::string& line = log[log.size() - 2];
    EXPECT_EQ(line.rfind(SayIn(language, OwnText::kLogVerdict) + "  ", 0), 0u) << line;
    ASSERT_GE(line.size(), verdict.size());
    EXPECT_EQ(line.substr(line.size() - verdict.size()), verdict);
    EXPECT_EQ(log.back(),
              SayIn(language, OwnText::kLogExitStatus, {std::to_string(c.exit_status)}));
  }
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRunCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                           return std::string(info.param.name);
                         });

class CliRunTest : public WholeRunFixture {
 protected:
  // The nine lines of the configuration dump of a release made from a ReleaseSpec with only the
  // main image changed.
  static std::vector<std::string> Dump(const std::string& release) {
    const std::string main_length = Workshop::InfoLine(release, "Main Length  = ");
    EXPECT_NE(main_length, "");
    return {"Boot Length  = 0",          main_length,
            "Boot Model   = ",           "Main Model   = ZQ3M56",
            "Ignore Model = False",      "Built For    = ",
            "ATI3 Response= ZAN 56K q3", "Language     = English",
            "Countries    = US/Canada"};
  }
};

// The configuration dump follows the start-up line, row 0 comes before the scan report, rows 10
// and 11 announce the upload and the profile rewrite. The echo takes the boot loader's verdict
// out of the input before the verdict wait can see it, so the log goes on as for a silent boot
// loader; the run still counts as the success the boot loader reported.
TEST_F(CliRunTest, DebugModeAddsItsLinesAndStillReportsTheVerdict) {
  const std::string release = Workshop::Get().Release(English());
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--debug"});
  StopSims();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(
      run.out,
      Join({{kStartUp},
            Dump(release),
            {"Device present on COM2.", "Debug mode is active.", kOneModem,
             "Flash data integrity check passed..  (2)", "Entering FLASH mode on COM2.",
             "Modem needs flash update #1..  (2)", "Programming FLASHROM on COM2.",
             "Flashing main code...", "Flash file upload sent successfully.",
             "Checking modem integrity...", "Modem responded correctly -- starting modem code.",
             "Rewriting NVRAM templates 0 and 1...", "Resetting modem...", kComplete}}));
  EXPECT_EQ(Transcript(2), Expand(kFlashedMain));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A refused modem gets the release's sound when the sound plug-in can play it, and the program
// ends only once the sound has played; without a usable plug-in the run ends the same,
// silently, and debug mode says why on stderr.
TEST_F(CliRunTest, ARefusedModemHearsTheSoundWhenThePluginCanPlayIt) {
  const std::string release = Workshop::Get().Release(ForCountry(1));
  const std::string calls = DriveC() + "-sound-calls";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string plugin;
    std::string debug_line;  // on stderr; empty: no line about sound at all
    bool played;
  };
  const std::vector<Case> cases = {
      {"a usable plug-in", {"--flash"}, ZAN_FAKE_SOUND_PLUGIN, "", true},
      {"none installed", {"--flash"}, "/nonexistent/zanflash-sound.so", "", false},
      {"none installed, debug",
       {"--flash", "--debug"},
       "/nonexistent/zanflash-sound.so",
       "zanflash-cli: no sound: the sound plug-in /nonexistent/zanflash-sound.so is not "
       "installed (package zanflash-sound)\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(calls);
    StartSim(2);
    const CliRun run = RunCli(release, c.arguments,
                              {{"ZANFLASH_SOUND_PLUGIN", c.plugin},
                               {"ZAN_FAKE_SOUND_LOG", calls},
                               {"ZAN_FAKE_SOUND_POLLS", "3"}});
    StopSims();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 3) << run.err;
    EXPECT_NE(run.err.find("Incorrect flash utility for modem.\n"), std::string::npos) << run.err;
    if (c.debug_line.empty()) {
      EXPECT_EQ(run.err.find("no sound"), std::string::npos) << run.err;
    } else {
      EXPECT_NE(run.err.find(c.debug_line), std::string::npos) << run.err;
    }
    std::ifstream in(calls);
    std::vector<std::string> noted;
    for (std::string line; std::getline(in, line);) {
      noted.push_back(line.rfind("open ", 0) == 0 ? "open" : line);
      if (noted.back() == "open") {  // the clip taken out of the release, in the run's folder
        EXPECT_EQ(line.substr(5, DriveC().size()), DriveC()) << line;
        EXPECT_EQ(line.substr(line.size() - 13), "/~W~T~F~9.WAV") << line;
      }
    }
    const std::vector<std::string> expected =
        c.played ? std::vector<std::string>{"open",      "play",      "playing 1", "playing 1",
                                            "playing 1", "playing 0", "release"}
                 : std::vector<std::string>{};
    EXPECT_EQ(noted, expected);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  }
}

// A boot loader that gave up waiting before the text came (its receive time-out is shorter than
// the pause before the upload) takes every record as a command and echoes it with a prompt. In
// debug mode those lines go to the log while the upload runs: the first one with what was
// collected since the country check (the rest of the answers the waits did not take, and the
// boot loader's time-out report), then one line per record. The line rate keeps the upload
// running while they come back.
TEST_F(CliRunTest, DebugModeEchoesTheBootLoaderDuringTheUpload) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(2, {"--baud", "115200", "--rx-timeout-ms", "50"});
  const CliRun run = RunCli(release, {"--flash", "--debug"});
  StopSims();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const std::vector<std::string> head =
      Join({{kStartUp},
            Dump(release),
            {"Device present on COM2.", "Debug mode is active.", kOneModem,
             "Flash data integrity check passed..  (2)", "Entering FLASH mode on COM2.",
             "Modem needs flash update #1..  (2)", "Programming FLASHROM on COM2.",
             "Flashing main code..."}});
  const std::vector<std::string> tail{"Flash file upload sent successfully.",
                                      "Checking modem integrity...",
                                      "Modem responded correctly -- starting modem code.",
                                      "Rewriting NVRAM templates 0 and 1...",
                                      "Resetting modem...",
                                      kComplete};
  ASSERT_GT(run.out.size(), head.size() + tail.size());
  EXPECT_EQ(std::vector<std::string>(run.out.begin(), run.out.begin() + head.size()), head);
  EXPECT_EQ(std::vector<std::string>(run.out.end() - tail.size(), run.out.end()), tail);

  const std::vector<std::string> echo(run.out.begin() + head.size(), run.out.end() - tail.size());
  const std::vector<std::string> records = Records(Image::kBig);
  ASSERT_LE(echo.size(), records.size());
  EXPECT_EQ(echo[0], "OKBoot>No RX data timeoutBoot>" + records[0]);
  for (std::size_t i = 1; i < echo.size(); ++i) {
    ASSERT_EQ(echo[i], "Boot>" + records[i]) << "echo line " << i;
  }
  // Enough of them came back before the upload ended to show that they are logged as they come.
  EXPECT_GE(echo.size(), 10u);

  std::vector<std::string> expected{
      "command AT",
      "command ATI3",
      "command ATY14",
      "command ATGBOOT5",
      "boot ATI0",
      "boot AT{A}",
      "upload bytes=0 records=0 check=no-end-record verdict=rx-timeout"};
  for (const std::string& record : records) {
    expected.push_back("boot " + record);
  }
  expected.insert(expected.end(), {"boot ATGM", kRewrite});
  EXPECT_EQ(Transcript(2), expected);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The modem vanishes 2000 bytes into a 100 KB upload: the transfer fails (row 16), the verdict
// wait finds the port gone (its error on stderr), the run ends with "Complete." and status 1,
// the image file is deleted, and what did arrive is the beginning of the image.
// A release whose image has a blank line after its end record (as another tool may leave it)
// is flashed like any other: the boot loader passes over the line, and the modem receives the
// image byte for byte, the blank line included.
TEST_F(CliRunTest, BlankLineAfterTheEndRecordIsFlashedAsItIs) {
  ReleaseSpec recipe;
  recipe.main = Image::kMainBlankLineAfterEnd;
  Workshop& workshop = Workshop::Get();
  const std::string image = workshop.ImageText(Image::kMainBlankLineAfterEnd);
  ASSERT_EQ(image, workshop.ImageText(Image::kMain) + "\r\n");
  StartSim(2);
  const CliRun run = RunCli(workshop.Release(recipe), {"--flash"});
  StopSims();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, Join({{kStartUp, "Device present on COM2.", kOneModem},
                           MainPhase(2),
                           {"Resetting modem...", kComplete}}));
  std::vector<std::string> transcript = kFlashedMain;
  std::replace(transcript.begin(), transcript.end(), std::string(kUploadMain),
               workshop.UploadLine(Image::kMainBlankLineAfterEnd));
  EXPECT_EQ(Transcript(2), transcript);
  const std::vector<std::string> saved = SavedImages(2);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0] == image) << "the modem received " << saved[0].size() << " bytes, not "
                                 << image.size();
  EXPECT_NE(LastLine(run.err).find("flashed main image " + std::to_string(image.size()) + " bytes"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(CliRunTest, UnplugInMidUpload) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  const std::string release = Workshop::Get().Release(recipe);
  StartSim(2, {"--unplug-after", "2000"});
  const CliRun run = RunCli(release, {"--flash"});
  StopSims();

  ASSERT_TRUE(run.finished) << "zanflash-cli hangs after the modem vanished";
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, (std::vector<std::string>{
                         kStartUp, "Device present on COM2.", kOneModem,
                         "Flash data integrity check passed..  (2)", "Entering FLASH mode on COM2.",
                         "Modem needs flash update #1..  (2)", "Programming FLASHROM on COM2.",
                         "Flash file upload did not complete successfully.", kComplete}));
  EXPECT_NE(run.err.find("zanflash-cli: COM2 ("), std::string::npos) << run.err;
  EXPECT_TRUE(Matches(LastLine(run.err), "zanflash-cli: COM2 (" + ComPath(2) +
                                             "): flash failed: the upload of the main image did "
                                             "not complete: *the device went away or failed *"))
      << run.err;

  // The commands before the upload took 34 of the 2000 bytes.
  const std::size_t arrived = 2000 - 34;
  const std::vector<std::string> transcript = Transcript(2);
  ASSERT_EQ(transcript.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(transcript.begin(), transcript.begin() + 6),
            (std::vector<std::string>{"command AT", "command ATI3", "command ATY14",
                                      "command ATGBOOT5", "boot ATI0", "boot AT{A}"}));
  EXPECT_EQ(transcript[6].rfind("upload bytes=" + std::to_string(arrived) + " ", 0), 0u)
      << transcript[6];
  EXPECT_NE(transcript[6].find(" check=no-end-record verdict=unplugged"), std::string::npos)
      << transcript[6];
  // What the program handed over beyond those bytes still sat in the line, unread.
  EXPECT_EQ(transcript[7].rfind("unplugged bytes=2000 unread=", 0), 0u) << transcript[7];
  const std::vector<std::string> saved = SavedImages(2);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0] == Workshop::Get().ImageText(Image::kBig).substr(0, arrived));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// At the real line rate of 115200 bit/s (8N1: 11520 bytes a second) a 100 KB image arrives whole
// and in order, paced by flow control alone, and the upload cannot take less than the line needs.
TEST_F(CliRunTest, UploadAtTheRealLineRate) {
  ReleaseSpec recipe;
  recipe.main = Image::kBig;
  Workshop& workshop = Workshop::Get();
  const std::string release = workshop.Release(recipe);
  StartSim(2, {"--baud", "115200"});
  const CliRun run = RunCli(release, {"--flash"});
  StopSims();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, Join({{kStartUp, "Device present on COM2.", kOneModem},
                           MainPhase(2),
                           {"Resetting modem...", kComplete}}));
  std::vector<std::string> expected = kFlashedMain;
  for (std::string& line : expected) {
    if (line == kUploadMain) {
      line = workshop.UploadLine(Image::kBig);
    }
  }
  EXPECT_EQ(Transcript(2), expected);
  const std::vector<std::string> saved = SavedImages(2);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0] == workshop.ImageText(Image::kBig));

  const long long line_ms =
      static_cast<long long>(workshop.ImageText(Image::kBig).size()) * 1000 / 11520;
  const long long upload_ms = TranscriptTime(2, "upload ") - TranscriptTime(2, "boot AT{A}");
  EXPECT_GE(upload_ms, line_ms);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// The lines of stderr that begin with `start`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text)) {
    if (line.compare(0, start.size(), start) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// --port DEVICE probes that device alone, as COM1, whatever ZANFLASH_COMn say: the modems behind
// COM2 and COM4 hear nothing, and the other rows have no device.
TEST_F(CliRunTest, PortDeviceProbesThatDeviceAloneAsCom1) {
  const std::string release = Workshop::Get().Release(English());
  StartSim(2);
  StartSim(3);
  StartSim(4);
  const CliRun run = RunCli(release, {"--flash", "--port", ComPath(3)});
  StopSims();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, Join({{kStartUp, "Device present on COM1.", kOneModem},
                           MainPhase(1),
                           {"Resetting modem...", kComplete}}));
  EXPECT_EQ(Transcript(3), Expand(kFlashedMain));
  EXPECT_EQ(Transcript(2), std::vector<std::string>{});
  EXPECT_EQ(Transcript(4), std::vector<std::string>{});
  const std::string blank(ComPath(3).size() - 1, ' ');
  EXPECT_EQ(
      LinesStartingWith(run.err, "COM"),
      (std::vector<std::string>{"COM1  " + ComPath(3) + "  ZAN 56K q3 modem found.  [x] selected",
                                "COM2  -" + blank + "  No modem found.  (no such device)",
                                "COM3  -" + blank + "  No modem found.  (no such device)",
                                "COM4  -" + blank + "  No modem found.  (no such device)"}));
  EXPECT_TRUE(Matches(LastLine(run.err), "zanflash-cli: COM1 (" + ComPath(3) +
                                             "): flashed main image * bytes in * s; the modem "
                                             "code started"))
      << run.err;
}

// -q leaves stderr to the verdict alone (no port rows, no progress), in every way of writing it
// and beside -p; stdout still carries the whole event log.
TEST_F(CliRunTest, QuietLeavesOnlyTheVerdictOnStderr) {
  const std::string release = Workshop::Get().Release(English());
  const std::vector<std::string> forms[] = {{"-q", "--flash", "-p", ComPath(2)},
                                            {"--quiet", "--flash", "--port=" + ComPath(2)},
                                            {"--flash", "-qp" + ComPath(2)}};
  for (const std::vector<std::string>& arguments : forms) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    StartSim(2);
    const CliRun run = RunCli(release, arguments);
    StopSims();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, Join({{kStartUp, "Device present on COM1.", kOneModem},
                             MainPhase(1),
                             {"Resetting modem...", kComplete}}));
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(Matches(run.err, "zanflash-cli: COM1 (" + ComPath(2) +
                                     "): flashed main image * bytes in * s; the modem code "
                                     "started*\n"))
        << run.err;
  }
}

// -v is --debug: the same scan logs the same lines, the configuration dump among them.
TEST_F(CliRunTest, ShortDebugOptionIsDebugMode) {
  const std::string release = Workshop::Get().Release(English());
  StartSim(2);
  const CliRun long_form = RunCli(release, {"--debug"});
  const CliRun short_form = RunCli(release, {"-v"});
  StopSims();
  ASSERT_TRUE(long_form.finished);
  ASSERT_TRUE(short_form.finished);
  EXPECT_EQ(short_form.exit_status, 0) << short_form.err;
  EXPECT_NE(std::find(short_form.out.begin(), short_form.out.end(), "Debug mode is active."),
            short_form.out.end());
  EXPECT_EQ(short_form.out, long_form.out);
}

// --com N=DEVICE names a row's device over ZANFLASH_COMn, also as --com=N=DEVICE; an empty
// DEVICE leaves the row empty.
TEST_F(CliRunTest, ComOptionSetsTheDeviceOfOneRow) {
  const std::string release = Workshop::Get().Release(English());
  StartSim(2);
  const CliRun run = RunCli(release, {"--flash", "--com", "4=" + ComPath(2), "--com=2="});
  StopSims();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, Join({{kStartUp, "Device present on COM4.", kOneModem},
                           MainPhase(4),
                           {"Resetting modem...", kComplete}}));
  EXPECT_EQ(Transcript(2), Expand(kFlashedMain));
  EXPECT_NE(run.err.find("\nCOM4  " + ComPath(2) + "  ZAN 56K q3 modem found.  [x] selected\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(Matches(LastLine(run.err), "zanflash-cli: COM4 (" + ComPath(2) + "): flashed *"))
      << run.err;
}

// Without ZANFLASH_COMn the rows take the discovered devices: the USB adapter first, then the
// on-board port with a UART; the one without is left out. --list-ports shows the mapping and
// every device, in the order the rows take them and the left-out one last.
TEST_F(CliRunTest, DiscoveredDevicesFillTheRowsAndListPortsShowsThem) {
  const std::string devices = WorkingFolder() + "/../devices";
  {
    std::ofstream list(devices);
    list << "device=/dev/ttyS1\tdriver=1\ttype=0\n"
         << "device=" << ComPath(4) << "\tdriver=1\ttype=4\n"
         << "device=" << ComPath(2)
         << "\tusb=1\tby-id=/dev/serial/by-id/usb-Zeta_Serial_Z1-if00-port0\tvid=0403\t"
            "pid=6001\tdescription=USB Serial\tmanufacturer=Zeta\tserial=Z1\n";
  }
  const std::map<std::string, std::string> environment{{"ZANFLASH_TEST_SERIAL_DEVICES", devices},
                                                       {"ZANFLASH_COM1", ""},
                                                       {"ZANFLASH_COM2", ""},
                                                       {"ZANFLASH_COM3", "/dev/ttyS9"},
                                                       {"ZANFLASH_COM4", ""}};
  const CliRun list = RunCli("", {"--list-ports"}, environment);
  ASSERT_TRUE(list.finished);
  EXPECT_EQ(list.exit_status, 0) << list.err;
  const std::vector<std::string> mapping(
      list.out.begin(), list.out.begin() + std::min<std::size_t>(5, list.out.size()));
  ASSERT_EQ(mapping.size(), 5u);
  EXPECT_EQ(mapping[0], "COM ports:");
  EXPECT_NE(mapping[1].find("COM1  " + ComPath(2)), std::string::npos) << mapping[1];
  EXPECT_EQ(mapping[1].substr(mapping[1].size() - 10), "discovered");
  EXPECT_NE(mapping[2].find("COM2  " + ComPath(4)), std::string::npos) << mapping[2];
  EXPECT_NE(mapping[3].find("COM3  /dev/ttyS9"), std::string::npos) << mapping[3];
  EXPECT_EQ(mapping[3].substr(mapping[3].size() - 11), "environment");
  EXPECT_NE(mapping[4].find("COM4  -"), std::string::npos) << mapping[4];
  const std::vector<std::string> found(list.out.begin() + 5, list.out.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "", "Serial devices found:", "  " + ComPath(2) + "  USB",
                       "    description   USB Serial", "    manufacturer  Zeta",
                       "    serial number Z1", "    VID:PID       0403:6001",
                       "    by-id         /dev/serial/by-id/usb-Zeta_Serial_Z1-if00-port0",
                       "  " + ComPath(4) + "  on-board",
                       "  /dev/ttyS1  on-board  (left out: no UART behind it)"}));

  const std::string release = Workshop::Get().Release(English());
  StartSim(2);
  StartSim(4);
  const CliRun run = RunCli(release, {"--flash", "--port", "1"}, environment);
  StopSims();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            Join({{kStartUp, "Device present on COM1.", "Device present on COM2.", kSeveralModems},
                  MainPhase(1),
                  {"Resetting modem...", kComplete}}));
  EXPECT_EQ(Transcript(2), Expand(kFlashedMain));
  EXPECT_EQ(Transcript(4), kScanned);
}

// The run log of a flash run: the release, the ports, every event-log line with its time, the
// verdict. --log puts it where the user says (also as --log=FILE), and nowhere else.
TEST_F(CliRunTest, NamedRunLogHoldsTheWholeRun) {
  const std::string release = Workshop::Get().Release(English());
  const std::string folder = StateHome() + "/zanflash";
  StartSim(2, {"--verdict", "rx-timeout"});
  const std::string named = WorkingFolder() + "/../support.log";
  const CliRun run = RunCli(release, {"--flash", "--log=" + named});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(Names(folder), std::vector<std::string>{}) << "--log writes no second copy";

  const std::vector<std::string> log = Lines(ReadWholeFile(named));
  ASSERT_GT(log.size(), 20u) << ReadWholeFile(named);
  EXPECT_EQ(log[0], "zanflash-cli 1.56.32 run log");
  EXPECT_EQ(log[2], "release:  " + release);
  EXPECT_EQ(log[3], "product:  ZAN 56K q3");
  const std::vector<std::string> dump(log.begin() + 4, log.begin() + 13);
  EXPECT_EQ(dump[1], "  " + Workshop::InfoLine(release, "Main Length  = "));
  EXPECT_EQ(dump[7], "  Language     = English");
  EXPECT_EQ(log[13], "main image uploaded: " +
                         std::to_string(Workshop::Get().ImageText(Image::kMain).size()) +
                         " bytes of Intel HEX");
  EXPECT_EQ(log[14], "port:     COM2 (" + ComPath(2) + ")");
  EXPECT_EQ(log[16], "  COM2 " + ComPath(2) + " (environment)");
  ASSERT_EQ(log[20], "event log:");
  // Each event line: the time in UTC to the millisecond, two blanks, the line as on stdout.
  std::vector<std::string> events;
  std::size_t i = 21;
  for (; i < log.size() && !log[i].empty(); ++i) {
    ASSERT_GT(log[i].size(), 26u) << log[i];
    EXPECT_TRUE(Matches(log[i].substr(0, 26), "20*-*-*T*:*:*.*Z  ")) << log[i];
    EXPECT_EQ(log[i][19], '.') << log[i];
    events.push_back(log[i].substr(26));
  }
  EXPECT_EQ(events, run.out);
  // What identified the modem, and the image sent with its SHA-256.
  ASSERT_LT(i + 1, log.size());
  EXPECT_EQ(log[i + 1], "identified:");
  std::vector<std::string> identified;
  for (i += 2; i < log.size() && !log[i].empty(); ++i) {
    identified.push_back(log[i]);
  }
  const std::string image = Workshop::Get().ImageText(Image::kMain);
  const std::string size = std::to_string(image.size());
  ASSERT_EQ(identified.size(), 4u);
  EXPECT_EQ(identified[0], "  COM2 ATI3:  ZAN 56K q3");
  EXPECT_TRUE(Matches(identified[1], "  ATY14: 0* *")) << identified[1];
  EXPECT_EQ(identified[2], "  main image ATI0: ZQ3M56");
  EXPECT_EQ(identified[3], "  main image sent: " + size + " of " + size + " bytes, SHA-256 " +
                               QCryptographicHash::hash(QByteArray::fromStdString(image),
                                                        QCryptographicHash::Sha256)
                                   .toHex()
                                   .toStdString());
  // The run's events, one object a line: their log texts are the event log, the verdict last.
  ASSERT_LT(i + 1, log.size());
  EXPECT_EQ(log[i + 1], "events (JSON Lines):");
  std::vector<std::string> texts;
  QJsonObject last;
  for (i += 2; i < log.size() && !log[i].empty(); ++i) {
    last = QJsonDocument::fromJson(QByteArray::fromStdString(log[i])).object();
    ASSERT_FALSE(last.isEmpty()) << log[i];
    if (last["type"].toString() == "log") {
      texts.push_back(last["text"].toString().toStdString());
    }
  }
  EXPECT_EQ(texts, run.out);
  EXPECT_EQ(last["type"].toString().toStdString(), "verdict");
  EXPECT_EQ(last["outcome"].toString().toStdString(), "failed");
  EXPECT_EQ(last["reason"].toString().toStdString(), "boot-loader-said");
  ASSERT_EQ(log.size(), i + 3);
  const std::string verdict = LastLine(run.err);
  EXPECT_EQ(log[i + 1], "verdict:  " + verdict.substr(std::string("zanflash-cli: ").size()));
  EXPECT_EQ(log[i + 2], "exit status: 1");
}

// Without --log the run-log folder holds the flash run's log, the newest 50 kept; a scan without
// --flash writes none there.
TEST_F(CliRunTest, RunLogFolderKeepsTheNewest50) {
  const std::string release = Workshop::Get().Release(English());
  const std::string folder = StateHome() + "/zanflash";
  StartSim(2, {"--verdict", "rx-timeout"});
  // Into the folder, beside 55 older logs of which the five oldest go.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  for (int n = 0; n < 55; ++n) {
    std::ofstream(folder + "/run-20000101-0000" + (n < 10 ? "0" : "") + std::to_string(n) +
                  "-000-1.log")
        << "old\n";
  }
  std::ofstream(folder + "/notes.txt") << "not a run log\n";
  const CliRun second = RunCli(release, {"--flash"});
  StopSims();
  ASSERT_TRUE(second.finished);
  std::vector<std::string> kept = Names(folder);
  ASSERT_EQ(kept.size(), 51u);
  EXPECT_EQ(kept.front(), "notes.txt");
  EXPECT_EQ(kept[1], "run-20000101-000006-000-1.log");
  const std::string newest = folder + "/" + kept.back();
  EXPECT_EQ(kept.back().rfind("run-20", 0), 0u);
  EXPECT_NE(ReadWholeFile(newest).find("\nexit status: 1\n"), std::string::npos);

  const CliRun scan = RunCli(release, {});
  EXPECT_EQ(scan.exit_status, 2);
  EXPECT_EQ(Names(folder).size(), 51u) << "a scan without --flash writes no run log";
}

// Bad usage: one line that names the problem and points to --help, exit status 4, nothing on
// stdout and no run.
TEST_F(CliRunTest, BadUsageIsOneLineAndStatus4) {
  const std::vector<std::string> cases[] = {{"--bogus"},
                                            {"--port", "5"},
                                            {"--port"},
                                            {"-p", "5"},
                                            {"-p"},
                                            {"-x"},
                                            {"-qx"},
                                            {"stray"},
                                            {"--com", "5=/dev/x"},
                                            {"--com", "/dev/x"},
                                            {"--flash=yes"},
                                            {"--quiet=yes"},
                                            {"--port", "1", "--port", "2"},
                                            {"-p1", "-p", "2"},
                                            {"--port", "/dev/x", "--com", "2=/dev/y"},
                                            {"--flash", "--all", "--com", "2=/dev/y"},
                                            {"--all", "-p", "/dev/x"},
                                            {"--identify", "--flash"},
                                            {"--identify", "--all"},
                                            {"--flash", "--all", "--identify"},
                                            {"--identify", "--port", "2"},
                                            {"--identify", "--log", "/tmp/x"},
                                            {"--identify=yes"},
                                            {"--log="}};
  for (const std::vector<std::string>& arguments : cases) {
    const CliRun run = RunCli("", arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_status, 4) << arguments[0] << ": " << run.err;
    EXPECT_EQ(run.out, std::vector<std::string>{}) << arguments[0];
    const std::vector<std::string> err = Lines(run.err);
    ASSERT_EQ(err.size(), 1u) << run.err;
    EXPECT_EQ(err[0].rfind("zanflash-cli: ", 0), 0u) << err[0];
    EXPECT_EQ(err[0].substr(err[0].size() - 13), " (try --help)") << err[0];
  }
  for (const char* option : {"--version", "-V"}) {
    const CliRun version = RunCli("", {option});
    EXPECT_EQ(version.exit_status, 0) << option;
    // The program that runs the tests carries no release.
    EXPECT_EQ(version.out, (std::vector<std::string>{"zanflash-cli 1.56.32", "no firmware"}))
        << option;
    EXPECT_EQ(version.err, "") << option;
  }
}

// -h is --help; the help names every option in both its forms, from the table that parses them.
TEST_F(CliRunTest, HelpNamesEveryOptionInBothForms) {
  const CliRun help = RunCli("", {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  ASSERT_FALSE(help.out.empty());
  EXPECT_EQ(help.out[0].rfind("Usage: zanflash-cli ", 0), 0u) << help.out[0];
  EXPECT_EQ(RunCli("", {"-h"}).out, help.out);
  EXPECT_EQ(RunCli("", {"--flash", "--all", "-h"}).out, help.out);
  std::string text;
  for (const std::string& line : help.out) {
    text += line + "\n";
  }
  for (const char* option :
       {"  -p, --port N|DEVICE ", "  -q, --quiet ", "  -v, --debug ", "  -V, --version ",
        "  -h, --help ", "      --build FILE ", "      --flash ", "      --com N=DEVICE ",
        "      --list-ports ", "      --log FILE ", "      --all ", "      --identify "}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

// --help gives every exit status of each form: the single run's, signals included, and the
// bench's.
TEST_F(CliRunTest, HelpListsEveryExitStatusOfEachForm) {
  const CliRun help = RunCli("", {"--help"});
  ASSERT_EQ(help.exit_status, 0);
  std::string text;
  for (const std::string& line : help.out) {
    text += line + " ";
  }
  const std::size_t single = text.find("Exit status: ");
  const std::size_t bench = text.find("With --all: ");
  ASSERT_NE(single, std::string::npos) << text;
  ASSERT_NE(bench, std::string::npos) << text;
  ASSERT_LT(single, bench);
  const std::string single_part = text.substr(single, bench - single);
  const std::string bench_part = text.substr(bench);
  for (const char* status : {": 0 ", "; 1 ", "; 2 ", "; 3 ", "; 4 ", "; 5 ", "; 129, 130, 143 "}) {
    EXPECT_NE(single_part.find(status), std::string::npos) << status << " in " << single_part;
  }
  for (const char* status : {": 0 ", "; 1 ", "; 2 ", "; 3 ", "; 4 ", "; 129, 130, 143 "}) {
    EXPECT_NE(bench_part.find(status), std::string::npos) << status << " in " << bench_part;
  }
}

}  // namespace
}  // namespace zan::test
