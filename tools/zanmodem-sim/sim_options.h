#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zan::sim {

// What the boot loader finds when it is asked to start the modem code.
enum class CodeState { kGood, kCorrupt, kMissing };

// Where the modem is when it is switched on.
enum class StartMode { kCommand, kBoot };

// What the boot loader reports at the end of an upload.
enum class VerdictMode { kAuto, kSuccess, kRxTimeout, kSilent };

// Everything the command line can set, with the defaults of a factory-fresh unit.
struct SimOptions {
  std::string link;
  std::string ati3 = "ZAN 56K q3";
  std::string model = "ZQ3M56";
  std::string country = "000";
  CodeState code = CodeState::kGood;
  StartMode start = StartMode::kCommand;
  VerdictMode verdict = VerdictMode::kAuto;
  std::int64_t baud = 0;  // 0: no pacing
  std::int64_t write_stall_ms = 0;
  std::int64_t rx_timeout_ms = 3000;
  std::vector<std::string> silent_on;
  std::vector<std::string> error_on;
  // Commands (or "verdict", the report after an upload) whose answer comes late, with the
  // delay in milliseconds.
  std::vector<std::pair<std::string, std::int64_t>> answer_delays;
  // Line noise sent before every answer and prompt.
  std::string noise;
  bool lowercase = false;
  bool echo = true;
  bool echo_records = false;  // the Intel HEX text echoed as it arrives
  bool unplug = false;
  std::int64_t unplug_after = 0;
  std::string image_dir;
  std::string transcript;
  bool verbose = false;
};

enum class ParseOutcome { kRun, kHelp, kVersion, kBadUsage };

// Parses argv; on kBadUsage, *error holds a one-line reason.
ParseOutcome ParseOptions(int argc, char** argv, SimOptions* options, std::string* error);

// The text that --help prints.
std::string UsageText();

}  // namespace zan::sim
