/*
 * Turns the results of a bench of modems into an exit status, live progress text and a closing
 * table in UTF-8. The functions share no changing state: each works from its arguments and the
 * constant word lists. FormatBenchTable takes its outcome words from OutcomeWord, and both pick
 * the language through Column, so headings and outcomes stay in one language.
 */
#include "supervisor/bench_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "payload/catalogue.h"
#include "payload/clock_text.h"

namespace zan {

namespace {

// Maps the 1-based language index to a 0-based column: 3 gives column 2, French. An index out of
// range gives column 0, English.
int Column(int language_index) {
  return language_index >= 1 && language_index <= kLanguages ? language_index - 1 : 0;
}

// The table's own words, English, German, French, Italian, Spanish (Windows-1252).
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const char* const kHeadings[5][kLanguages] = {
    {"device", "Ger\xE4t", "appareil", "dispositivo", "dispositivo"},
    {"product found", "gefundenes Produkt", "produit trouv\xE9", "prodotto trovato",
     "producto encontrado"},
    {"outcome", "Ergebnis", "r\xE9sultat", "esito", "resultado"},
    {"bytes", "Bytes", "octets", "byte", "bytes"},
    {"time", "Zeit",
     "dur\xE9"
     "e",
     "tempo", "tiempo"},
};
// OutcomeWord indexes the rows by the enumerator's value, so their order must follow BenchOutcome.
// Some words are split into two literals because a hex escape takes every hex digit after it:
// "\xED" followed directly by "a" would be read as one escape.
const char* const kOutcomes[8][kLanguages] = {
    {"running", "l\xE4uft", "en cours", "in corso", "en curso"},
    {"flashed", "geflasht", "flash\xE9", "aggiornato", "actualizado"},
    {"up to date", "aktuell", "\xE0 jour", "gi\xE0 aggiornato",
     "al d\xED"
     "a"},
    {"FAILED", "FEHLGESCHLAGEN",
     "\xC9"
     "CHEC",
     "FALLITO", "FALLIDO"},
    {"no modem", "kein Modem", "aucun modem", "nessun modem",
     "sin m\xF3"
     "dem"},
    {"incompatible", "inkompatibel", "incompatible", "incompatibile", "incompatible"},
    {"ERROR", "FEHLER", "ERREUR", "ERRORE", "ERROR"},
    {"stopped", "abgebrochen", "interrompu", "interrotto", "interrumpido"},
};
// NOLINTEND(bugprone-suspicious-missing-comma)

// Characters on the screen of a UTF-8 text (each code point one).
std::size_t Width(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a code point and are not counted, so "Gerät" has 6 bytes
  // but width 5.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t have = Width(text);
  // The comparison keeps the unsigned subtraction from wrapping when the text is already wider
  // than the column.
  const std::string fill(have < width ? width - have : 0, ' ');
  return right ? fill + text : text + fill;
}

}  // namespace

int BenchExitStatus(const std::vector<BenchOutcome>& outcomes) {
  bool any_modem = false;
  bool any_refused = false;
  for (const BenchOutcome outcome : outcomes) {
    switch (outcome) {
      case BenchOutcome::kFailed:
      case BenchOutcome::kError:
      case BenchOutcome::kRunning:
      case BenchOutcome::kStopped:
        // One failed run decides the status, whatever the others came to. A run still marked
        // running or stopped counts as failed here.
        return 1;
      case BenchOutcome::kIncompatible:
        any_refused = true;
        any_modem = true;
        break;
      case BenchOutcome::kFlashed:
      case BenchOutcome::kUpToDate:
        any_modem = true;
        break;
      case BenchOutcome::kNoModem:
        break;
    }
  }
  // Also reached with an empty list, which gives 2.
  if (!any_modem) {
    return 2;
  }
  // One flashed modem and one refused give 3; one flashed and one empty port give 0.
  return any_refused ? 3 : 0;
}

std::string BenchProgressText(const BenchProgress& progress, double seconds) {
  // The division truncates, so 999 of 1000 bytes show as 99%. A total of 0 shows 0%.
  const int percent =
      progress.total > 0 ? static_cast<int>(progress.done * 100 / progress.total) : 0;
  std::string text = std::to_string(percent) + "%  " + std::to_string(progress.done) + "/" +
                     std::to_string(progress.total) + " bytes";
  // With 50000 of 200000 bytes after 10 seconds the rate is 5000 B/s and 30 seconds are left.
  // Without elapsed time or bytes the rate stays 0, and the rate and time left are omitted, which
  // also avoids dividing by zero.
  const double rate = seconds > 0.0 ? static_cast<double>(progress.done) / seconds : 0.0;
  if (rate > 0.0) {
    text += "  " + std::to_string(std::lround(rate)) + " B/s  " +
            Clock(static_cast<double>(progress.total - progress.done) / rate) + " left";
  }
  return text;
}

std::string OutcomeWord(BenchOutcome outcome, int language_index) {
  return Win1252ToUtf8(kOutcomes[static_cast<int>(outcome)][Column(language_index)]);
}

std::string FormatBenchTable(const std::vector<BenchRow>& rows, int language_index) {
  const int column = Column(language_index);
  std::vector<std::array<std::string, 5>> cells;
  // The headings are the first line of cells, so they take part in the width measurement like the
  // data.
  cells.push_back({});
  for (std::size_t i = 0; i < 5; ++i) {
    cells.back()[i] = Win1252ToUtf8(kHeadings[i][column]);
  }
  for (const BenchRow& row : rows) {
    // A dash marks a run whose upload did not begin, as distinct from one that sent 0 bytes.
    cells.push_back({row.device, row.product, OutcomeWord(row.outcome, language_index),
                     row.bytes ? std::to_string(*row.bytes) : std::string("-"),
                     Clock(row.seconds)});
  }
  std::array<std::size_t, 5> widths{};
  for (const auto& line : cells) {
    for (std::size_t i = 0; i < 5; ++i) {
      widths[i] = std::max(widths[i], Width(line[i]));
    }
  }
  std::string table;
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t i = 0; i < 5; ++i) {
      // Bytes and time are numbers: right-aligned.
      text += (i == 0 ? "" : "  ") + Pad(line[i], widths[i], i >= 3);
    }
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    table += text + "\n";
  }
  return table;
}

}  // namespace zan
