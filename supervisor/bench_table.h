// The bench of modems (zanflash-cli --flash --all), the part without Qt: the outcomes of its
// runs, the bench's exit status, a run's live progress text and the closing table of outcomes.
// What each run came to is read from its events (bench_events.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/catalogue.h"

namespace zan {

enum class BenchOutcome {
  kRunning,       // not ended yet
  kFlashed,       // the boot loader's success and the modem code started again
  kUpToDate,      // the boot loader said the main image is not needed, nothing programmed
  kFailed,        // a flash run that ended otherwise
  kNoModem,       // no modem of this product answered (silent, busy, another product, absent)
  kIncompatible,  // the country check refused the modem
  kError,         // the run stopped with an error before its flash run, or it crashed
  kStopped,       // ended by SIGINT, SIGTERM or SIGHUP
};

// The bench's exit status: 1 when any run failed (an error or a crash included); else 2 when
// no modem was found on any device; else 0 when every modem found was flashed or up to date;
// else 3 (one or more refused by the country check).
int BenchExitStatus(const std::vector<BenchOutcome>& outcomes);

// The progress of a run's upload: the bytes handed to the port so far and the image's total.
struct BenchProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
};

// The live status text of a device: its percent, bytes, rate and time left (seconds since its
// upload began), or the outcome once it has ended.
std::string BenchProgressText(const BenchProgress& progress, double seconds);

// The words of the table in the release's language (LanguageIndex 1 to 5; English otherwise).
std::string OutcomeWord(BenchOutcome outcome, int language_index);

struct BenchRow {
  std::string device;   // the row's name: "COM3" or the device's short name
  std::string product;  // what answered there (UTF-8)
  BenchOutcome outcome = BenchOutcome::kRunning;
  std::optional<std::int64_t> bytes;  // sent to the modem; none when no upload began
  double seconds = 0.0;               // from the start of the run to its end
};

// The table, a heading and one line per row, columns aligned, each line ending in '\n'.
std::string FormatBenchTable(const std::vector<BenchRow>& rows, int language_index);

}  // namespace zan
