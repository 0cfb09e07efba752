#include "supervisor/bench_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "payload/clock_text.h"
#include "payload/own_texts.h"

namespace zan {

namespace {

constexpr OwnText kHeadings[5] = {OwnText::kBenchDevice, OwnText::kBenchProduct,
                                  OwnText::kBenchOutcome, OwnText::kBenchBytes,
                                  OwnText::kBenchTime};
// In the order of BenchOutcome.
constexpr OwnText kOutcomes[8] = {
    OwnText::kBenchRunning, OwnText::kBenchFlashed,     OwnText::kBenchUpToDate,
    OwnText::kBenchFailed,  OwnText::kBenchNoModem,     OwnText::kBenchIncompatible,
    OwnText::kBenchError,   OwnText::kBenchStoppedWord,
};

// Characters on the screen of a UTF-8 text (each code point one).
std::size_t Width(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Pad(const std::string& text, std::size_t width, bool right) {
  const std::size_t have = Width(text);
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
  if (!any_modem) {
    return 2;
  }
  return any_refused ? 3 : 0;
}

std::string BenchProgressText(const BenchProgress& progress, double seconds) {
  const int percent =
      progress.total > 0 ? static_cast<int>(progress.done * 100 / progress.total) : 0;
  std::string text =
      std::to_string(percent) + "%  " +
      Say(OwnText::kProgressBytes, {std::to_string(progress.done), std::to_string(progress.total)});
  const double rate = seconds > 0.0 ? static_cast<double>(progress.done) / seconds : 0.0;
  if (rate > 0.0) {
    text += "  " + std::to_string(std::lround(rate)) + " B/s  " +
            Say(OwnText::kProgressLeft,
                {Clock(static_cast<double>(progress.total - progress.done) / rate)});
  }
  return text;
}

std::string OutcomeWord(BenchOutcome outcome, int language_index) {
  return SayIn(language_index, kOutcomes[static_cast<int>(outcome)]);
}

std::string FormatBenchTable(const std::vector<BenchRow>& rows, int language_index) {
  std::vector<std::array<std::string, 5>> cells;
  cells.push_back({});
  for (std::size_t i = 0; i < 5; ++i) {
    cells.back()[i] = SayIn(language_index, kHeadings[i]);
  }
  for (const BenchRow& row : rows) {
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
