// The run as data: the typed events a run reports beside its event-log lines, from its start to
// its verdict. The front ends render them (the terminal's --json, the run log), the bench reads
// them from each of its runs, and the run's one outcome is derived from them (run_outcome.h).
//
// Texts that come from the engine or the modem (log lines, product answers, the boot loader's
// words) are kept as the engine holds them, Windows-1252 bytes; they become UTF-8 only when an
// event is written out (event_json.h). Device paths are the system's own bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zan {

// The version of the event stream's shape; a field keeps its meaning while it stays 1.
constexpr int kEventSchema = 1;

// Milliseconds since 1970-01-01 UTC.
using EventTime = std::int64_t;

enum class ImageKind : std::uint8_t { kBoot, kMain };

// Where the device of a COM row came from.
enum class PortSource : std::uint8_t { kOption, kEnvironment, kDiscovered, kNone };

// What the probe of a port found there.
enum class PortFound : std::uint8_t {
  kModem,         // a modem of this release's product
  kOtherProduct,  // something answered ATI3, but not with the product's text
  kBootLoader,    // a modem sitting in its boot loader
  kNothing,       // the port opened, nothing answered
  kBusy,          // another program holds the port
  kPermission,    // the user may not open the device
  kNoDevice,      // no device behind the row's name
  kNotSerial,     // the name is not a serial device
};

// Where a flash run broke off with one image.
enum class ImageFailure : std::uint8_t {
  kNone,
  kBootLoader,      // no "Boot>" prompt: the modem did not enter its boot loader
  kHexProgramming,  // the boot loader did not switch to Intel HEX programming
  kPortFailed,      // the port failed or stalled during the upload
  kUnplugged,       // the device went away during the upload
};

// An error that stopped a step.
enum class ErrorKind : std::uint8_t {
  kPortFailed,     // the port could not take a command or went wrong
  kUnplugged,      // the device went away
  kFile,           // a file or member of the release could not be read or written
  kBusy,           // another program took the port
  kPermission,     // the user may not open the device
  kNotSelectable,  // the port asked for on the command line has no modem that can be flashed
  kOther,
};

// The run began: the program and the release it runs.
struct StartEvent {
  struct Country {
    std::string code;  // three digits, "049"
    std::string name;  // Windows-1252
  };
  struct Image {
    ImageKind kind = ImageKind::kMain;
    std::int64_t bytes = 0;  // the size of its member in the release
  };
  std::string program;       // "zanflash-cli", "zanflash"
  std::string version;       // the program's version
  std::string release_path;  // the release file
  std::string product;       // the product word a modem must report (Windows-1252)
  std::string language;      // en, de, fr, it, es
  std::vector<Country> countries;
  std::vector<Image> images;
  bool flash = false;  // the run presses FLASH! once the scan offers a modem
};

// One port's probe.
struct PortEvent {
  PortSource source = PortSource::kNone;
  PortFound found = PortFound::kNothing;
  std::optional<std::string> product;  // the ATI3 answer (Windows-1252), none when none came
  bool selectable = false;             // its box can be ticked for a flash run
  std::string reason;                  // why no modem answered there (Windows-1252), or empty
  std::optional<std::string> owner;    // with kPermission: the device's owner and group
  std::optional<std::string> group;
};

// A step of the sequencer was entered.
struct StateEvent {
  int state = 0;
  std::string name;
  bool boot_loader = false;  // the modem sits in its boot loader as the step begins
};

// One event-log line, exactly as the engine wrote it.
struct LogLineEvent {
  std::string text;                  // Windows-1252
  std::optional<int> catalogue_row;  // the row of the message catalogue it came from
};

// Bytes of an image handed to the port so far.
struct ProgressEvent {
  ImageKind image = ImageKind::kMain;
  std::int64_t bytes = 0;
  std::int64_t total = 0;
};

// The country check: the modem's answer to ATY14.
struct CountryEvent {
  std::optional<std::string> code;  // three digits, none when it did not answer
  std::string name;                 // the country's name (Windows-1252), or empty
  bool fits = false;                // one of the release's countries
};

// What became of one image in a flash run.
struct ImageEvent {
  ImageKind kind = ImageKind::kMain;
  std::int64_t bytes = 0;                   // the size of its Intel HEX text, 0 when not unpacked
  std::int64_t sent = 0;                    // bytes of it handed to the port
  bool needed = true;                       // false: the boot loader's model check said not needed
  bool uploaded = false;                    // its upload began
  bool programmed = false;                  // the boot loader said "Program was successful"
  std::optional<std::string> answer;        // the boot loader's verdict as it said it, or none
  std::optional<std::string> start_answer;  // the answer to the request to start the modem code
  bool started = false;                     // that answer was "Starting": the modem code runs again
  ImageFailure failure = ImageFailure::kNone;
  std::optional<std::string> model;   // the boot loader's ATI0 answer, where it was asked
  std::optional<std::string> sha256;  // of the Intel HEX text that was sent, lower-case hex
  bool boot_loader = false;           // the modem was left in its boot loader after it
};

// An error stopped a step (the window's error box shows it).
struct ErrorEvent {
  ErrorKind kind = ErrorKind::kOther;
  std::string text;  // English, UTF-8
  bool boot_loader = false;
};

// SIGINT, SIGTERM or SIGHUP stopped the run.
struct InterruptEvent {
  int signal = 0;            // its number; 0: the user ended the program (the window's Exit)
  bool in_flash = false;     // during a flash run
  bool boot_loader = false;  // the modem was left in its boot loader
};

enum class OutcomeKind : std::uint8_t {
  kFlashed,
  kUpToDate,
  kNotNeeded,
  kFailed,
  kNoModem,
  kIncompatible,
  kInterrupted,
  kFound,  // a scan without a flash run found a modem
  kError,  // an error, or the command line, stopped the run before it began
};

enum class OutcomeReason : std::uint8_t {
  kNone,
  kBootLoaderSaid,
  kPortFailed,
  kUnplugged,
  kBusy,
  kPermission,
  kOtherProduct,
  kNothingAnswered,
  kNoDevice,
  kNotSerial,
  kCountry,
  kSignal,
  kClosed,  // the run's events ended before its end
};

// The verdict, as written: the run's outcome rendered (see RunOutcome).
struct VerdictEvent {
  OutcomeKind outcome = OutcomeKind::kError;
  OutcomeReason reason = OutcomeReason::kNone;
  std::string message;              // the closing line, UTF-8
  std::vector<ImageEvent> images;   // each image's fate, boot before main
  bool boot_loader = false;         // the modem was left in its boot loader
  std::optional<std::string> next;  // what to do now, UTF-8, or none
  int exit_status = 4;
};

// The bench's table, last of --all.
struct BenchEvent {
  struct Row {
    std::optional<std::string> device;
    std::string product;  // the "product found" column, UTF-8
    OutcomeKind outcome = OutcomeKind::kError;
    std::optional<std::int64_t> bytes;
    double seconds = 0.0;
  };
  std::vector<Row> rows;
  int exit_status = 0;
};

// The state of the modem code, as its boot loader reported it.
enum class CodeState : std::uint8_t { kUnknown, kOk, kCorrupt, kMissing };

// Whether this release would flash the modem on a port.
enum class IdentifyFit : std::uint8_t { kFits, kOtherProduct, kOtherCountry, kNoModem };

// What a scan that changes nothing (--identify) found on one port.
struct IdentifyEvent {
  PortSource source = PortSource::kNone;
  PortFound found = PortFound::kNothing;
  std::optional<std::string> product;  // the ATI3 answer (Windows-1252), none when none came
  // The modem's answer to ATY14 (three digits) and the country's name (Windows-1252, empty for a
  // code outside the country table); none when the modem was not asked or gave no code.
  std::optional<std::string> country_code;
  std::string country_name;
  CodeState code = CodeState::kUnknown;  // kUnknown: no modem, or it was not in its boot loader
  bool boot_loader = false;              // the modem sits in its boot loader
  IdentifyFit fits = IdentifyFit::kNoModem;
};

using EventBody =
    std::variant<StartEvent, PortEvent, StateEvent, LogLineEvent, ProgressEvent, CountryEvent,
                 ImageEvent, ErrorEvent, InterruptEvent, VerdictEvent, BenchEvent, IdentifyEvent>;

struct RunEvent {
  EventTime time = 0;
  int row = 0;  // 1 to 4; 0 where no row applies
  // Written only when has_device: the row's device, or null (none).
  bool has_device = false;
  std::optional<std::string> device;
  EventBody body;
};

// The names the stream uses: "start", "port", ... for each body; "boot", "main"; "option", ...
const char* TypeName(const EventBody& body);
const char* KindName(ImageKind kind);
const char* SourceName(PortSource source);
const char* FoundName(PortFound found);
const char* OutcomeName(OutcomeKind outcome);
const char* ReasonName(OutcomeReason reason);
const char* FailureName(ImageFailure failure);
const char* ErrorKindName(ErrorKind kind);
const char* CodeStateName(CodeState code);  // "ok", "corrupt", "missing"; "" for kUnknown
const char* FitName(IdentifyFit fit);

// The way back from a name; none for a name the stream does not use.
std::optional<ImageKind> KindFromName(const std::string& name);
std::optional<PortSource> SourceFromName(const std::string& name);
std::optional<PortFound> FoundFromName(const std::string& name);
std::optional<OutcomeKind> OutcomeFromName(const std::string& name);
std::optional<OutcomeReason> ReasonFromName(const std::string& name);
std::optional<ImageFailure> FailureFromName(const std::string& name);
std::optional<ErrorKind> ErrorKindFromName(const std::string& name);
std::optional<CodeState> CodeStateFromName(const std::string& name);
std::optional<IdentifyFit> FitFromName(const std::string& name);

// Receives the events of a run as they happen.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Take(const RunEvent& event) = 0;
};

}  // namespace zan
