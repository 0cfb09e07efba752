// The bench of modems (zanflash-cli --flash --all), the part without Qt: what one device's run
// came to, judged from its exit status and the event-log lines it wrote; the bench's exit
// status; the progress reports the runs write to stderr; and the closing table of outcomes.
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

// What the event log of one run has shown so far, line by line. The texts are compared with
// the message catalogue in the language of the release.
class BenchLogFacts {
 public:
  explicit BenchLogFacts(int language_index) : language_(language_index) {}

  // One event-log line as the run wrote it (UTF-8, no line end).
  void Take(const std::string& line);

  bool DeviceAnswered() const { return answered_; }
  bool ModemOffered() const { return offered_; }
  bool MainNotNeeded() const { return main_not_needed_; }
  bool Programmed() const { return programmed_; }
  // The last log line that took the modem into its boot loader came after the last one that
  // said its code runs again: stopped now, the modem may be left in the boot loader.
  bool InBootLoader() const { return in_boot_loader_; }

 private:
  bool Is(const std::string& line, CatalogueRow row,
          const std::string& suffix = std::string()) const;
  bool Begins(const std::string& line, CatalogueRow row) const;

  int language_;
  bool answered_ = false;
  bool offered_ = false;
  bool main_not_needed_ = false;
  bool programmed_ = false;
  bool in_boot_loader_ = false;
};

// A run's exit (exit_status, or the signal that ended it) turned into its outcome.
//   0 flashed; 1 failed, or up to date when the log shows the main image refused as not
//   needed with nothing programmed; 2 no modem; 3 incompatible; 4 error; 5 up to date;
//   129, 130, 143 stopped. Any other status or a signal: error.
BenchOutcome OutcomeOf(std::optional<int> exit_status, int signal, const BenchLogFacts& facts);

// The bench's exit status: 1 when any run failed (an error or a crash included); else 2 when
// no modem was found on any device; else 0 when every modem found was flashed or up to date;
// else 3 (one or more refused by the country check).
int BenchExitStatus(const std::vector<BenchOutcome>& outcomes);

// One progress report of a run: "upload 37% [###...] 162000/438049 bytes  11520 B/s  0:24 left".
struct BenchProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
};
std::optional<BenchProgress> ParseProgressLine(const std::string& line);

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
