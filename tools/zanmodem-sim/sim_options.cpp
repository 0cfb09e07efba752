/*
 * Turns the command line into a filled SimOptions and an outcome that tells the caller whether to
 * run, show help, show the version or report bad usage. One table of long options drives
 * getopt_long, whose return value selects a case that stores the value or rejects it with a
 * message. Numbers pass through a strict digit parser, and the help text is a single literal kept
 * beside the table. Nothing is printed here: messages go back through a string. On bad usage the
 * options may already hold values from earlier arguments, so they count only when the outcome is
 * kRun.
 */
#include "tools/zanmodem-sim/sim_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

namespace zan::sim {
namespace {

enum OptionId {
  // Starts above the range of a char, so that no id can equal the ':' and '?' that getopt_long
  // returns for its own errors.
  kLink = 256,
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
  kUnplugAfter,
  kImageDir,
  kTranscript,
  kVerbose,
  kHelp,
  kVersion,
};

// A null flag pointer makes getopt_long return the id in the last column. The all-null entry ends
// the table for getopt_long; the range loop in ParseOptions visits it too and has to skip it. A
// new option needs an entry here, an id, a case in ParseOptions and a line in UsageText.
const option kLongOptions[] = {
    {"link", required_argument, nullptr, kLink},
    {"ati3", required_argument, nullptr, kAti3},
    {"model", required_argument, nullptr, kModel},
    {"country", required_argument, nullptr, kCountry},
    {"code", required_argument, nullptr, kCode},
    {"start", required_argument, nullptr, kStart},
    {"verdict", required_argument, nullptr, kVerdict},
    {"baud", required_argument, nullptr, kBaud},
    {"write-stall-ms", required_argument, nullptr, kWriteStall},
    {"rx-timeout-ms", required_argument, nullptr, kRxTimeout},
    {"silent-on", required_argument, nullptr, kSilentOn},
    {"error-on", required_argument, nullptr, kErrorOn},
    {"answer-delay-ms", required_argument, nullptr, kAnswerDelay},
    {"noise", required_argument, nullptr, kNoise},
    {"lowercase", no_argument, nullptr, kLowercase},
    {"no-echo", no_argument, nullptr, kNoEcho},
    {"unplug-after", required_argument, nullptr, kUnplugAfter},
    {"image-dir", required_argument, nullptr, kImageDir},
    {"transcript", required_argument, nullptr, kTranscript},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Accepts decimal digits and nothing else; on failure *value is left as it was. "9600" gives 9600,
// while "", "-1", "+5" and "10ms" are refused.
bool ParseCount(const char* text, std::int64_t* value) {
  // strtoll itself would skip leading blanks and take a sign, so the first character must already
  // be a digit.
  if (text == nullptr || *text < '0' || *text > '9') {
    return false;
  }
  // strtoll sets errno on overflow but does not clear it on success; an old error would otherwise
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text, &end, 10);
  // A stop before the terminating null means trailing text: for "10ms" end points at the 'm'.
  if (errno != 0 || *end != '\0' || parsed < 0) {
    return false;
  }
  *value = parsed;
  return true;
}

}  // namespace

// The defaults and the accepted words are typed out by hand here, so a change to either in the
// options or in ParseOptions has to be repeated in this text.
std::string UsageText() {
  return "Usage: zanmodem-sim --link PATH [options]\n"
         "A simulated ZAN 56K q3 modem on a pseudo-terminal. PATH becomes a symlink to the\n"
         "device; the modem serves it until SIGTERM or SIGINT, then removes the link.\n"
         "\n"
         "Identity:\n"
         "  --link PATH            symlink to create for the device (required)\n"
         "  --ati3 TEXT            product text answered to ATI3 (default \"ZAN 56K q3\")\n"
         "  --model TEXT           model text answered to ATI0 (default \"ZQ3M56\")\n"
         "  --country NNN          country code answered to ATY14 (default \"000\")\n"
         "  --code ok|corrupt|missing\n"
         "                         state of the modem code found by the boot loader (default ok)\n"
         "  --start command|boot   state at power-on (default command)\n"
         "  --verdict auto|success|rx-timeout|silent\n"
         "                         the boot loader's report after an upload (default auto:\n"
         "                         success exactly when every record was valid and the end\n"
         "                         record came)\n"
         "  --rx-timeout-ms N      gap in the Intel HEX text after which the boot loader gives\n"
         "                         up the upload (default 3000)\n"
         "\n"
         "Line:\n"
         "  --baud N               take bytes no faster than N bit/s with 8N1 framing (0, the\n"
         "                         default: as fast as they come)\n"
         "  --write-stall-ms N     stop reading for N ms after each Intel HEX record\n"
         "  --no-echo              do not echo command characters\n"
         "\n"
         "Faults:\n"
         "  --silent-on CMD        ignore command CMD without a word (repeatable; * for all)\n"
         "  --error-on CMD         answer ERROR to command CMD (repeatable; * for all)\n"
         "  --answer-delay-ms CMD=MS\n"
         "                         answer command CMD (verdict: the report after an upload)\n"
         "                         MS ms late; what the modem sends meanwhile waits behind\n"
         "                         the answer (repeatable; * for all)\n"
         "  --noise TEXT           send TEXT, as line noise, before every answer and prompt\n"
         "  --lowercase            answer in small letters\n"
         "  --unplug-after BYTES   vanish (close the device, remove the link, exit) after BYTES\n"
         "                         bytes were received\n"
         "\n"
         "Evidence:\n"
         "  --image-dir DIR        save every received image there (image-001.hex, ...)\n"
         "  --transcript FILE      one line per command and per upload, with ms since start\n"
         "  --verbose              log what happens to stderr\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "Options that take a value accept it as the next argument or after '=' (--baud=9600).\n"
         "\n"
         "Exit status: 0 stopped by a signal or unplugged, 1 the device could not be set up,\n"
         "2 bad usage.\n";
}

// Scans the arguments in order and stops at the first error or at --help or --version; *error is
// written only for kBadUsage. A repeated option overwrites its earlier value, except for the three
// that append to a list: --silent-on, --error-on and --answer-delay-ms.
ParseOutcome ParseOptions(int argc, char** argv, SimOptions* options, std::string* error) {
  optind = 1;
  // Keeps getopt_long from printing its own messages, since the caller gets them through *error.
  opterr = 0;
  for (;;) {
    // No short options are defined. The leading colon makes a missing value come back as ':'
    // rather than '?', which lets the two get different messages.
    const int id = getopt_long(argc, argv, ":", kLongOptions, nullptr);
    if (id == -1) {
      break;
    }
    // optarg is null for an option without a value, and a std::string must not be built from null.
    const std::string value = optarg != nullptr ? optarg : "";
    switch (id) {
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
        if (!ParseCount(optarg, &number)) {
          const char* name = id == kBaud         ? "--baud"
                             : id == kWriteStall ? "--write-stall-ms"
                             : id == kRxTimeout  ? "--rx-timeout-ms"
                                                 : "--unplug-after";
          *error = std::string(name) + " needs a whole number of 0 or more, not '" + value + "'";
          return ParseOutcome::kBadUsage;
        }
        if (id == kBaud) {
          options->baud = number;
        } else if (id == kWriteStall) {
          options->write_stall_ms = number;
        } else if (id == kRxTimeout) {
          options->rx_timeout_ms = number;
        } else {
          // A separate flag, because 0 is a valid count: with --unplug-after 0 RunModem's test
          // holds on its first pass and the modem vanishes before reading a byte.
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
        // The last '=' divides the two parts, so a command may contain one itself: "ATS0=1=500"
        // splits at index 6 into "ATS0=1" and 500.
        const std::size_t equals = value.rfind('=');
        std::int64_t delay = 0;
        // The npos test must come first: for "500" without '=', npos + 1 wraps to 0 and the whole
        // text would pass as the delay. An empty command is refused too.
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
      case kImageDir:
        options->image_dir = value;
        break;
      case kTranscript:
        options->transcript = value;
        break;
      case kVerbose:
        options->verbose = true;
        break;
      case kHelp:
        // Returns at once, so help and version work without --link, and arguments after them are
        // not examined.
        return ParseOutcome::kHelp;
      case kVersion:
        return ParseOutcome::kVersion;
      case ':':
        *error = std::string("option ") + argv[optind - 1] + " needs a value";
        return ParseOutcome::kBadUsage;
      default: {
        // An option that takes no value, given one (--lowercase=yes), is not unknown.
        const std::string given = argv[optind - 1];
        // For "--lowercase=yes" the '=' is at index 11, so the nine characters from index 2 are
        // compared with each valueless option's name.
        const std::size_t equals = given.find('=');
        for (const option& known : kLongOptions) {
          if (known.name != nullptr && known.has_arg == no_argument &&
              equals != std::string::npos && given.compare(2, equals - 2, known.name) == 0) {
            *error = "--" + std::string(known.name) + " takes no value";
            return ParseOutcome::kBadUsage;
          }
        }
        *error = "unknown option " + given;
        return ParseOutcome::kBadUsage;
      }
    }
  }
  // GNU getopt_long by default moves plain arguments behind the options, so a stray word is
  // reported here after the options have been read, wherever it stood.
  if (optind < argc) {
    *error = std::string("unexpected argument '") + argv[optind] + "'";
    return ParseOutcome::kBadUsage;
  }
  // An explicit but empty "--link=" ends here as well, as it cannot be told from a link never
  // given.
  if (options->link.empty()) {
    *error = "--link PATH is required";
    return ParseOutcome::kBadUsage;
  }
  return ParseOutcome::kRun;
}

}  // namespace zan::sim
