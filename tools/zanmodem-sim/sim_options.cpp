/*
 * Turns the simulator's command line into a SimOptions and writes the --help text. One option
 * table serves both jobs, and the ids in its rows tie each parsed option to a case that stores its
 * value. Parsing runs in two stages: the table's parser splits the arguments first, then the
 * values are checked and stored here. A field whose option is not given keeps the default set in
 * SimOptions. The outcome tells the caller whether to run, print something or report bad usage.
 */
#include "tools/zanmodem-sim/sim_options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/option_table.h"

namespace zan::sim {
namespace {

// Ids start at 1 because the heading rows of the table carry 0, so no option can be mistaken for a
// heading.
enum OptionId {
  kLink = 1,
  kAti3,
  kModel,
  kCountry,
  kCode,
  kStart,
  kVerdict,
  kBaud,
  kWriteStall,
  kRxTimeout,
  kSilentOn,
  kErrorOn,
  kAnswerDelay,
  kNoise,
  kLowercase,
  kNoEcho,
  kEchoRecords,
  kUnplugAfter,
  kImageDir,
  kTranscript,
  kVerbose,
  kHelp,
  kVersion,
};

// A row without a value name is a plain flag, and its case below ignores given.value. The defaults
// quoted in these texts are ordinary words, not read from SimOptions, so a changed default has to
// be changed in both places. A new option needs an id, a row and a case: the switch has no default
// branch, so an id without a case would change nothing.
constexpr platform::OptionRow kOptions[] = {
    {0, '\0', nullptr, nullptr, "Identity:"},
    {kLink, '\0', "link", "PATH", "symlink to create for the device (required)"},
    {kAti3, '\0', "ati3", "TEXT", "product text answered to ATI3 (default \"ZAN 56K q3\")"},
    {kModel, '\0', "model", "TEXT", "model text answered to ATI0 (default \"ZQ3M56\")"},
    {kCountry, '\0', "country", "NNN", "country code answered to ATY14 (default \"000\")"},
    {kCode, '\0', "code", "ok|corrupt|missing",
     "state of the modem code found by the boot loader (default ok)"},
    {kStart, '\0', "start", "command|boot", "state at power-on (default command)"},
    {kVerdict, '\0', "verdict", "auto|success|rx-timeout|silent",
     "the boot loader's report after an upload (default auto: success exactly when every "
     "record was valid and the end record came)"},
    {kRxTimeout, '\0', "rx-timeout-ms", "N",
     "gap in the Intel HEX text after which the boot loader gives up the upload (default "
     "3000)"},
    {0, '\0', nullptr, nullptr, "Line:"},
    {kBaud, '\0', "baud", "N",
     "take bytes no faster than N bit/s with 8N1 framing (0, the default: as fast as they "
     "come)"},
    {kWriteStall, '\0', "write-stall-ms", "N", "stop reading for N ms after each Intel HEX record"},
    {kNoEcho, '\0', "no-echo", nullptr, "do not echo command characters"},
    {kEchoRecords, '\0', "echo-records", nullptr,
     "echo the Intel HEX text as it arrives, record by record"},
    {0, '\0', nullptr, nullptr, "Faults:"},
    {kSilentOn, '\0', "silent-on", "CMD",
     "ignore command CMD without a word (repeatable; * for all)"},
    {kErrorOn, '\0', "error-on", "CMD", "answer ERROR to command CMD (repeatable; * for all)"},
    {kAnswerDelay, '\0', "answer-delay-ms", "CMD=MS",
     "answer command CMD (verdict: the report after an upload) MS ms late; what the modem sends "
     "meanwhile waits behind the answer (repeatable; * for all)"},
    {kNoise, '\0', "noise", "TEXT", "send TEXT, as line noise, before every answer and prompt"},
    {kLowercase, '\0', "lowercase", nullptr, "answer in small letters"},
    {kUnplugAfter, '\0', "unplug-after", "BYTES",
     "vanish (close the device, remove the link, exit) after BYTES bytes were received"},
    {0, '\0', nullptr, nullptr, "Evidence:"},
    {kImageDir, '\0', "image-dir", "DIR", "save every received image there (image-001.hex, ...)"},
    {kTranscript, '\0', "transcript", "FILE",
     "one line per command and per upload, with ms since start"},
    {kVerbose, '\0', "verbose", nullptr, "log what happens to stderr"},
    {kHelp, 'h', "help", nullptr, "show this text"},
    {kVersion, 'V', "version", nullptr, "show the version"},
};

// Accepts digits only, from first character to last. strtoll by itself would skip leading blanks
// and take a sign, so the first character is tested beforehand: "250" gives 250, while "", " 5",
// "+5" and "5x" are refused. On failure *value is left as it was.
bool ParseCount(const char* text, std::int64_t* value) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 0) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

std::string UsageText() {
  return "Usage: zanmodem-sim --link PATH [options]\n"
         "A simulated ZAN 56K q3 modem on a pseudo-terminal. PATH becomes a symlink to the\n"
         "device; the modem serves it until SIGTERM or SIGINT, then removes the link.\n"
         "\n" +
         platform::OptionTable(kOptions).Help(92, 28) +
         "Options that take a value accept it as the next argument or after '=' (--baud=9600).\n"
         "\n"
         "Exit status: 0 stopped by a signal or unplugged, 1 the device could not be set up,\n"
         "2 bad usage.\n";
}

ParseOutcome ParseOptions(int argc, char** argv, SimOptions* options, std::string* error) {
  // The program name in argv[0] is skipped, which requires argc to be at least 1.
  const platform::ParsedArguments parsed =
      platform::OptionTable(kOptions).Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.error) {
    *error = *parsed.error;
    return ParseOutcome::kBadUsage;
  }
  for (const platform::GivenOption& given : parsed.options) {
    const std::string& value = given.value;
    switch (given.id) {
      case kLink:
        options->link = value;
        break;
      case kAti3:
        options->ati3 = value;
        break;
      case kModel:
        options->model = value;
        break;
      case kCountry:
        options->country = value;
        break;
      // The match is exact, so "OK" is refused. The accepted words stand in the table row, in
      // these comparisons and in the message, and have to agree.
      case kCode:
        if (value == "ok") {
          options->code = CodeState::kGood;
        } else if (value == "corrupt") {
          options->code = CodeState::kCorrupt;
        } else if (value == "missing") {
          options->code = CodeState::kMissing;
        } else {
          *error = "--code takes ok, corrupt or missing, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        break;
      case kStart:
        if (value == "command") {
          options->start = StartMode::kCommand;
        } else if (value == "boot") {
          options->start = StartMode::kBoot;
        } else {
          *error = "--start takes command or boot, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        break;
      case kVerdict:
        if (value == "auto") {
          options->verdict = VerdictMode::kAuto;
        } else if (value == "success") {
          options->verdict = VerdictMode::kSuccess;
        } else if (value == "rx-timeout") {
          options->verdict = VerdictMode::kRxTimeout;
        } else if (value == "silent") {
          options->verdict = VerdictMode::kSilent;
        } else {
          *error = "--verdict takes auto, success, rx-timeout or silent, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        break;
      case kBaud:
      case kWriteStall:
      case kRxTimeout:
      case kUnplugAfter: {
        std::int64_t number = 0;
        if (!ParseCount(value.c_str(), &number)) {
          *error = given.name + " needs a whole number of 0 or more, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        // The last branch takes whatever id is left, so another count option added to these labels
        // needs its own test before it.
        if (given.id == kBaud) {
          options->baud = number;
        } else if (given.id == kWriteStall) {
          options->write_stall_ms = number;
        } else if (given.id == kRxTimeout) {
          options->rx_timeout_ms = number;
        } else {
          // A separate flag is needed because 0 is a valid count: with --unplug-after=0, RunModem
          // finds 0 >= 0 on its first pass and unplugs at once.
          options->unplug = true;
          options->unplug_after = number;
        }
        break;
      }
      case kSilentOn:
        options->silent_on.push_back(value);
        break;
      case kErrorOn:
        options->error_on.push_back(value);
        break;
      case kAnswerDelay: {
        // The last '=' separates the delay, so a command may contain one itself: "ATS0=1=500"
        // splits at index 6 into "ATS0=1" and 500.
        const std::size_t equals = value.rfind('=');
        std::int64_t delay = 0;
        // The npos test has to come first: equals + 1 would wrap to 0, and a bare "500" would be
        // read as its own delay. An empty command is refused here, an empty delay by ParseCount.
        if (equals == std::string::npos || equals == 0 ||
            !ParseCount(value.c_str() + equals + 1, &delay)) {
          *error = "--answer-delay-ms takes CMD=MS, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        options->answer_delays.emplace_back(value.substr(0, equals), delay);
        break;
      }
      case kNoise:
        options->noise = value;
        break;
      case kLowercase:
        options->lowercase = true;
        break;
      case kNoEcho:
        options->echo = false;
        break;
      case kEchoRecords:
        options->echo_records = true;
        break;
      case kImageDir:
        options->image_dir = value;
        break;
      case kTranscript:
        // RunModem opens no transcript when this is empty.
        options->transcript = value;
        break;
      case kVerbose:
        options->verbose = true;
        break;
      // Returns from inside the loop, ahead of the --link check, so --help works alone. A bad
      // value that comes earlier in parsed.options is still reported instead.
      case kHelp:
        return ParseOutcome::kHelp;
      case kVersion:
        return ParseOutcome::kVersion;
    }
  }
  // Tested on the stored value, so an empty PATH counts as missing too.
  if (options->link.empty()) {
    *error = "--link PATH is required";
    return ParseOutcome::kBadUsage;
  }
  return ParseOutcome::kRun;
}

}  // namespace zan::sim
