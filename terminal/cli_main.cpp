// zanflash-cli: the flash utility in a terminal, for automation and machines without a display.
#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/interrupt.h"
#include "engine/json_lines_sink.h"
#include "engine/probe_reason_text.h"
#include "engine/run_log.h"
#include "payload/command_line.h"
#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "payload/release_contents.h"
#include "payload/terminal_text.h"
#include "platform/event_pipe.h"
#include "platform/option_table.h"
#include "platform/output_queue.h"
#include "platform/own_file.h"
#include "platform/places.h"
#include "platform/port_discovery.h"
#include "supervisor/bench_supervisor.h"
#include "terminal/identify_scan.h"
#include "terminal/release_check.h"
#include "terminal/terminal_front_end.h"
#include "zan_version.h"

namespace {

using zan::OwnText;
using zan::Say;

// The ids tie the rows of kOptions to Parse. A new option needs an id, a row and its handling in
// Parse: a value option without a case there falls into the default branch and its value is
// dropped without an error.
enum OptionId {
  kBuild,
  kFlash,
  kIdentify,
  kPort,
  kCom,
  kListPorts,
  kLog,
  kJson,
  kEventsFd,
  kAll,
  kQuiet,
  kDebug,
  kVersion,
  kHelp,
};

// Both Parse and Usage build their OptionTable from these rows, so an option's parsing and its
// help text change together. A nullptr in place of the value's name marks a plain switch, and '\0'
// marks an option without a short letter.
constexpr zan::platform::OptionRow kOptions[] = {
    {kBuild, '\0', "build", "FILE",
     "read the configuration and the firmware from FILE instead of this program's own file (a "
     "release made with zanpack build)"},
    {kFlash, '\0', "flash", nullptr, "press FLASH! once the scan offers a modem"},
    {kIdentify, '\0', "identify", nullptr,
     "change nothing: scan COM1 to COM4, ask each modem of the release's product its country, "
     "and show for each port its device, what answered, the product text, the country, whether "
     "the modem sits in its boot loader and why, and whether this release would flash it (never "
     "enters the boot loader, never writes)"},
    {kPort, 'p', "port", "N|DEVICE",
     "N: tick the box of COM N (1 to 4) first; refused if that port has no modem that can be "
     "flashed\nDEVICE: probe DEVICE (a path such as /dev/ttyUSB0) alone, as COM1, and tick it"},
    {kCom, '\0', "com", "N=DEVICE",
     "COM N is DEVICE (repeatable; an empty DEVICE leaves COM N empty)"},
    {kListPorts, '\0', "list-ports", nullptr,
     "show which device each COM port is and every serial device found"},
    {kLog, '\0', "log", "FILE", "write the run log to FILE instead of the run-log folder"},
    {kJson, '\0', "json", nullptr,
     "write the run's events to stdout as JSON Lines in place of the event-log lines: one object "
     "per line, the first {\"type\":\"start\",\"schema\":1,...}, the last the verdict with its "
     "exit_status (with --all: every run's objects, each with its device, then the bench's)"},
    {kEventsFd, '\0', "events-fd", "N",
     "also write the events to the open descriptor N (the runs of a bench do)"},
    {kAll, '\0', "all", nullptr,
     "with --flash: flash every modem at once, each device in a run of its own as its COM1; the "
     "event-log lines come behind their device's row (\"COM3: \", \"ttyUSB0: \"), stderr shows "
     "each device's progress and ends with a table of outcomes\n(with --all, each --port DEVICE "
     "names a device of the bench, instead of those of COM1 to COM4)"},
    {kQuiet, 'q', "quiet", nullptr,
     "only the verdict line and errors on stderr: no port rows and no progress"},
    {kDebug, 'v', "debug", nullptr, "debug mode, as /ud is for the window program"},
    {kVersion, 'V', "version", nullptr, "the version; on a release, also what it carries"},
    {kHelp, 'h', "help", nullptr, "this text"},
};

// This synopsis is written by hand, unlike the option list that follows it in the help, so a
// change to kOptions has to be carried over here.
constexpr char kUsageHead[] =
    "Usage: zanflash-cli [--build FILE] [--flash] [-p|--port N|DEVICE] [--com N=DEVICE]...\n"
    "                    [--list-ports] [--json] [--log FILE] [-q] [-v|--debug]\n"
    "                    [-V|--version] [-h|--help]\n"
    "       zanflash-cli [--build FILE] --flash --all [-p|--port DEVICE]... [--json] [-q]\n"
    "                    [-v|--debug]\n"
    "       zanflash-cli [--build FILE] --identify [-p|--port DEVICE] [--com N=DEVICE]...\n"
    "                    [--json] [-q] [-v|--debug]\n"
    "\n"
    "Probes COM1 to COM4 as the window program does and writes every event-log line to\n"
    "stdout (UTF-8). The port rows, the upload's progress and a closing verdict (the last\n"
    "line) go to stderr.\n"
    "\n";

// The exit statuses described here are produced elsewhere: by BenchExitStatus for a bench, by
// IdentifyScan::Decide for --identify and by the front end's verdict for other runs. Scripts rely
// on them, so text and code have to change together.
constexpr char kUsageTail[] =
    "Options that take a value accept it as the next argument or after '=' (--port=2);\n"
    "a short one also right behind it (-p2).\n"
    "\n"
    "COM1 to COM4 are, row by row: --com or --port DEVICE, else ZANFLASH_COM1 to ZANFLASH_COM4,\n"
    "else the machine's serial devices (USB adapters and modems first, by their\n"
    "/dev/serial/by-id name, then on-board ports with a UART behind them);\n"
    "ZANFLASH_PORTS=legacy gives /dev/ttyS0 to /dev/ttyS3. The temporary firmware files go to\n"
    "ZANFLASH_DRIVE_C (default a private folder of yours). Every flash run writes a run log\n"
    "into $XDG_STATE_HOME/zanflash (default ~/.local/state/zanflash); those of the newest 50\n"
    "runs are kept, a bench counting as one run.\n"
    "\n"
    "Exit status: 0 flashed (the boot loader's \"Program was successful\" for the last image\n"
    "programmed, and the modem code started again), or without --flash a modem was found;\n"
    "1 a flash run that ended otherwise; 2 no modem found; 3 incompatible modem; 4 bad usage,\n"
    "a file that is not a release, or an error before the run; 5 nothing to do: the modem\n"
    "needs no update and nothing was programmed; 129, 130, 143 stopped by SIGHUP, SIGINT or\n"
    "SIGTERM. --list-ports, --version and --help: 0.\n"
    "With --all: 0 every modem found was flashed or was up to date; 1 any run failed; 2 no\n"
    "modem found; 3 a modem was refused as incompatible (and none failed); 4 bad usage;\n"
    "129, 130, 143 stopped by SIGHUP, SIGINT or SIGTERM, which every run is given (the modems\n"
    "left in their boot loaders are named).\n"
    "With --identify: 0 a modem this release fits; 2 no modem found; 3 modems found, but this\n"
    "release fits none of them (another product, or another country); 4 bad usage or a file\n"
    "that is not a release.\n"
    "\n"
    "--build FILE must name a release (a program file with its firmware, made with zanpack\n"
    "build); anything else is refused with exit status 4, as is this program run bare, without\n"
    "a release of its own.\n"
    "\n"
    "Every run keeps its temporary files in a folder of its own (mode 0700, locked while it\n"
    "runs) inside that private folder, which must be the user's own and closed to others; the\n"
    "run's folder is removed when the program ends.\n"
    "\n"
    "SIGINT, SIGTERM and SIGHUP stop the program: a running upload stops, the port is closed,\n"
    "the run's files are removed, and stderr says whether the modem was left in its boot\n"
    "loader (running the utility again finds it and flashes it); exit status 130, 143 or 129.\n";

std::string Usage() {
  return kUsageHead + zan::platform::OptionTable(kOptions).Help() + kUsageTail;
}

constexpr char kProgram[] = "zanflash-cli";

// Bad usage comes before any release is known: the locale's language says it.
int UsageError(const std::string& message) {
  // The status returned is the one for bad usage and for errors before the run, which keeps it
  // apart from a flash run that failed.
  std::fprintf(stderr, "%s\n", Say(OwnText::kUsageTryHelp, {kProgram, message}).c_str());
  return zan::Verdict::kError;
}

// For tests only: ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS shortens the upload's transmit time-out
// (1092 ticks of 55 ms, about a minute) so that a line held too long fails quickly. A value that
// is not a whole number from 1 to 65535 is ignored with a warning.
void ApplyTestTransmitTimeout(zan::platform::AsciiTransfer& transfer) {
  const char* name = "ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS";
  const char* text = std::getenv(name);
  // Unset and empty both leave the normal time-out in place, without a warning.
  if (text == nullptr || *text == '\0') {
    return;
  }
  char* end = nullptr;
  const unsigned long ticks = std::strtoul(text, &end, 10);
  // strtoul itself skips leading blanks and accepts a sign, so the first character is tested
  // separately: "-1" is refused instead of wrapping to a huge number. "12x" fails because the
  // parse stops at the x. A value such as 500 passes and gives 500 ticks of 55 ms, or 27.5
  // seconds.
  if (*text < '0' || *text > '9' || *end != '\0' || ticks < 1 || ticks > 65535) {
    std::fprintf(stderr, "zanflash-cli: ignoring %s=%s (not a number of ticks from 1 to 65535)\n",
                 name, text);
    return;
  }
  transfer.SetTransmitTimeoutTicks(static_cast<std::uint32_t>(ticks));
}

// What the command line asked for, filled by Parse and then read by main, ComMapOf and Identify.
// One --port value can leave traces in three fields: ports keeps the text, port_device is set for
// a device path, and front_end.port holds the number of the box to tick.
struct CliOptions {
  // Empty means that the program's own file is the release.
  std::string build_file;
  bool debug = false;
  bool list_ports = false;
  bool show_version = false;
  bool show_help = false;
  bool all = false;
  bool identify = false;
  std::optional<std::string> log_file;
  // -1 means that no descriptor was given; Parse accepts 3 to 65535.
  int events_fd = -1;                      // --events-fd N
  std::optional<std::string> port_device;  // --port DEVICE
  std::vector<std::string> ports;          // every --port value, for --all
  // The COM number from 1 to 4 and its device, in the order given; an empty device leaves that
  // port empty.
  std::vector<std::pair<int, std::string>> com;
  // Handed as a whole to TerminalFrontEnd. Its port is 0 as long as no --port has chosen one.
  zan::TerminalFrontEnd::Options front_end;
};

// Parses the arguments; returns the usage error's text, or nothing.
std::optional<std::string> Parse(const std::vector<std::string>& args, CliOptions& options) {
  // Parsing goes in three steps: the switches, then the options with values, then the combinations
  // that do not go together. The first problem found ends it, and options may then be partly
  // filled, so the caller must not use them after an error.
  const zan::platform::ParsedArguments parsed = zan::platform::OptionTable(kOptions).Parse(args);
  if (parsed.error) {
    return zan::UsageProblemText(parsed);
  }
  // The switches are read before the values because the meaning of --port depends on --all. This
  // way "--port /dev/ttyUSB0 --all" and "--all --port /dev/ttyUSB0" give the same result.
  options.all = parsed.Has(kAll);
  options.identify = parsed.Has(kIdentify);
  options.show_help = parsed.Has(kHelp);
  options.show_version = parsed.Has(kVersion);
  options.front_end.flash = parsed.Has(kFlash);
  options.front_end.quiet = parsed.Has(kQuiet);
  options.front_end.json = parsed.Has(kJson);
  options.debug = parsed.Has(kDebug);
  options.list_ports = parsed.Has(kListPorts);
  // The options that take a value, in the order given.
  for (const zan::platform::GivenOption& given : parsed.options) {
    const std::string& value = given.value;
    switch (given.id) {
      case kBuild:
        // An empty build_file stands for the program's own file, so an empty value let through
        // here would silently select that instead of being reported.
        if (value.empty()) {
          return Say(OwnText::kUsageNeedsFileName, {given.name});
        }
        options.build_file = value;
        break;
      case kLog:
        // main passes RunLog an empty string when --log is absent, so an empty name could not be
        // told from no option at all.
        if (value.empty()) {
          return Say(OwnText::kUsageNeedsFileName, {given.name});
        }
        options.log_file = value;
        break;
      case kEventsFd: {
        char* end = nullptr;
        const long fd = std::strtol(value.c_str(), &end, 10);
        // Descriptors 0 to 2 are the standard streams and are refused. The whole value has to be a
        // number: "7x" stops at the x and is refused too.
        if (value.empty() || *end != '\0' || fd < 3 || fd > 65535) {
          return Say(OwnText::kUsageDescriptor, {given.name, value});
        }
        options.events_fd = static_cast<int>(fd);
        // An events descriptor is also what tells the front end that this run belongs to a bench.
        options.front_end.bench_run = true;
        break;
      }
      case kPort:
        // In a bench --port may be repeated, and each value names one device. Apart from being
        // empty, its form is not checked here; the list goes on to RunBench as it is.
        if (options.all) {
          if (value.empty()) {
            return Say(OwnText::kUsageNeedsValue, {given.name});
          }
          options.ports.push_back(value);
        } else if (!options.ports.empty()) {
          // In a single run ports holds at most one value, so a second --port is an error instead
          // of replacing the first.
          return Say(OwnText::kUsageGivenOnce, {given.name});
        } else if (value.find('/') != std::string::npos) {
          // A slash is what makes the value a device: "/dev/ttyUSB0" is one, "2" is a port number,
          // and "ttyUSB0" or "12" is refused. The device becomes COM1, so box 1 is the one to
          // tick.
          options.ports.push_back(value);
          options.port_device = value;
          options.front_end.port = 1;
        } else if (value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
          options.ports.push_back(value);
          options.front_end.port = value[0] - '0';
        } else {
          return Say(OwnText::kUsagePort, {given.name, value});
        }
        break;
      case kCom: {
        const std::size_t at = value.find('=');
        // The '=' has to be the second character, so "2=/dev/ttyUSB0" gives port 2 and the text
        // from position 2 on. A missing '=' gives npos, which fails the first test before value[0]
        // is read. "2=" passes with an empty device, which keeps COM2 empty.
        if (at != 1 || value[0] < '1' || value[0] > '4') {
          return Say(OwnText::kUsageCom, {given.name, value});
        }
        options.com.emplace_back(value[0] - '0', value.substr(2));
        break;
      }
      // Switches appear in this list too; their state was taken before the loop.
      default:
        break;
    }
  }
  // With --help or --version no scan starts, so the conflicts below do not matter and the text is
  // shown all the same.
  if (options.identify && !options.show_help && !options.show_version) {
    // The scan that changes nothing probes the four rows in one run.
    if (options.front_end.flash) {
      return Say(OwnText::kUsageNotWithIdentify, {"--flash"});
    }
    if (options.all) {
      return Say(OwnText::kUsageNotWithIdentify, {"--all"});
    }
    for (const zan::platform::GivenOption& given : parsed.options) {
      if (given.id == kLog || given.id == kEventsFd) {
        return Say(OwnText::kUsageNotWithIdentify, {given.name});
      }
    }
    // A port number without port_device means that --port was given a number. A device is
    // accepted, since it is scanned as COM1 with the other rows empty.
    if (options.front_end.port != 0 && !options.port_device) {
      return "--identify shows every port: --port takes a DEVICE with it, not a number";
    }
  }
  if (options.all && !options.show_help && !options.show_version) {
    // A bench run takes only what each of its runs is given.
    for (const zan::platform::GivenOption& given : parsed.options) {
      // These options act on a single run or on the COM mapping, while a bench gives each device a
      // run of its own as its COM1.
      if (given.id == kCom || given.id == kListPorts || given.id == kLog || given.id == kEventsFd) {
        return given.name + " does not go with --all";
      }
    }
    if (!options.front_end.flash) {
      return "--all flashes every modem: it needs --flash";
    }
  }
  // port_device stays unset with --all, so this concerns single runs. Both options would assign
  // COM ports: --port DEVICE takes COM1 and empties the other three.
  if (options.port_device && !options.com.empty()) {
    return "--port DEVICE probes that device alone and does not go with --com";
  }
  return std::nullopt;
}

// The run's COM mapping: the command line's devices, then the environment and the discovery.
zan::platform::ComMap ComMapOf(const CliOptions& options) {
  zan::platform::ComMap com_map;
  // The other three ports are set to empty explicitly. Left unset, they would be filled from the
  // environment or from discovery, and the scan would touch devices that the user did not name.
  if (options.port_device) {
    com_map.SetOption(1, *options.port_device);
    for (int n = 2; n <= 4; ++n) {
      com_map.SetOption(n, std::string());
    }
  }
  for (const auto& [n, device] : options.com) {
    com_map.SetOption(n, device);
  }
  com_map.SetDiscovery(zan::platform::SerialDiscovery());
  return com_map;
}

// --list-ports: the mapping in effect, then every serial device the system reports.
int ListPorts(const zan::platform::ComMap& com_map) {
  using zan::platform::ComAssignment;
  std::printf("%s\n", Say(OwnText::kListComPorts).c_str());
  for (int n = 1; n <= 4; ++n) {
    const ComAssignment com = com_map.AssignmentOf(n);
    // The strings behind c_str() are temporaries that live until the printf call ends. They must
    // not be moved into const char* variables before it, which would be left dangling.
    std::printf("  COM%d  %-24s  %s\n", n,
                com.device.empty() ? "-" : zan::EscapeControlBytes(com.device).c_str(),
                zan::ComSourceWord(com.source).c_str());
  }
  const std::vector<zan::platform::SerialDevice> all = zan::platform::SystemSerialDevices();
  const std::vector<zan::platform::SerialDevice> used = zan::platform::ComPortOrder(all);
  std::printf(
      "\n%s\n",
      Say(OwnText::kListDevicesFound, {all.empty() ? Say(OwnText::kListNone) : ""}).c_str());
  const std::vector<zan::platform::SerialDevice> listed = zan::platform::ListingOrder(all);
  for (std::size_t index = 0; index < listed.size(); ++index) {
    const zan::platform::SerialDevice& device = listed[index];
    // This relies on ListingOrder putting the devices that ComPortOrder keeps first. With 2 kept
    // out of 5 listed, the entries at index 2 to 4 get the note that they were left out.
    const bool has_hardware = index < used.size();
    std::printf("  %s  %s%s\n", zan::EscapeControlBytes(device.device).c_str(),
                device.usb ? "USB" : Say(OwnText::kListOnBoard).c_str(),
                has_hardware ? "" : Say(OwnText::kListLeftOut).c_str());
    const std::pair<std::string, std::string> fields[] = {
        {Say(OwnText::kListDescription), device.description},
        {Say(OwnText::kListManufacturer), device.manufacturer},
        {Say(OwnText::kListSerialNumber), device.serial_number},
        {"VID:PID", zan::platform::VidPid(device)},
        {"by-id", device.by_id}};
    // The labels are translated, so their width is measured at run time and in screen columns, not
    // bytes. All five count, even those whose value is empty and not printed, so the values line
    // up alike for every device. With a widest label of 13, a label of 7 is followed by 7 spaces.
    std::size_t width = 0;
    for (const auto& [label, text] : fields) {
      width = std::max(width, zan::ScreenWidth(label));
    }
    for (const auto& [label, text] : fields) {
      if (!text.empty()) {
        // These texts come from the device itself, so control bytes are escaped before they reach
        // the terminal.
        std::printf("    %s%s%s\n", label.c_str(),
                    std::string(width + 1 - zan::ScreenWidth(label), ' ').c_str(),
                    zan::EscapeControlBytes(text).c_str());
      }
    }
  }
  return 0;
}

// --identify: the scan and each modem's country, then what this release would do with each.
int Identify(QCoreApplication& app, zan::Engine& engine, const CliOptions& options) {
  zan::JsonLinesSink json_out(stdout);
  // The sink is attached before FormShow starts the scan, so the events of the scan reach it from
  // the beginning.
  if (options.front_end.json) {
    engine.Recorder().AddSink(&json_out);
  }
  zan::IdentifyScan scan(engine, {options.front_end.json, options.front_end.quiet});
  // A signal first lets the scan add its verdict to the events and then ends the process with the
  // status. The callback holds a reference to scan, so the handler is declared after it and is
  // destroyed before it.
  const zan::InterruptHandling interrupt_handling(engine, kProgram, [&scan](int status) {
    scan.EndInterrupted();
    zan::EndProcessNow(status);
  });
  engine.SetFrontEnd(&scan);
  // The scan's closing status becomes the result of app.exec() and so the exit status of the
  // program. The connection has to exist before FormShow.
  QObject::connect(&scan, &zan::IdentifyScan::Finished, &app,
                   [&app](int status) { app.exit(status); });
  engine.FormShow();
  return app.exec();
}

}  // namespace

// Settles the command line first, then starts the part it asks for: help, version, bench, port
// list, identify scan or an ordinary run. The order of the checks matters, since each return keeps
// the later steps, such as the release check and the engine, from being reached.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  CliOptions options;
  if (const std::optional<std::string> problem = Parse(args, options)) {
    return UsageError(*problem);
  }
  // Comes before the version, so --help wins when both are given. Both write directly to stdout
  // and return before the output queues are set up.
  if (options.show_help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (options.show_version) {
    std::fputs(
        zan::VersionText(std::string(kProgram) + " " + zan::kZanVersion,
                         options.build_file.empty() ? zan::platform::OwnExecutablePath(argv[0])
                                                    : options.build_file)
            .c_str(),
        stdout);
    return 0;
  }
  // Nothing the program writes waits for its reader: stdout and stderr go through queues, which
  // are written out whole before the program ends.
  zan::platform::QueueStandardStreams();
  // The destructor writes out the queues at every return below. It is declared ahead of the
  // application, the engine and the front end, so it runs after their destructors and also catches
  // what those still print.
  const struct OutputWrittenAtTheEnd {
    ~OutputWrittenAtTheEnd() { zan::platform::FinishAllOutput(); }
  } output_written_at_the_end;
  // Handled before this function creates a QCoreApplication; RunBench is given argc and argv
  // itself.
  if (options.all) {
    return zan::RunBench(argc, argv,
                         {options.build_file, options.ports, options.debug, options.front_end.quiet,
                          options.front_end.json});
  }

  QCoreApplication app(argc, argv);
  zan::platform::ComMap com_map = ComMapOf(options);
  // Listing ports needs no release, so it comes before the release check and works in a program
  // without firmware of its own.
  if (options.list_ports) {
    return ListPorts(com_map);
  }
  const std::string program =
      options.build_file.empty() ? zan::platform::OwnExecutablePath(argv[0]) : options.build_file;
  // A result other than 0 is itself the exit status. The second argument tells whether the user
  // named the file with --build or the program is looking at its own.
  if (const int refused = zan::RefuseNonRelease(program, !options.build_file.empty());
      refused != 0) {
    return refused;
  }
  // --log FILE is refused before anything runs when FILE is not the program's to replace.
  if (options.log_file) {
    const zan::platform::FileReason why = zan::platform::WhyNotOwnFile(*options.log_file, program);
    if (why != zan::platform::FileReason::kNone) {
      std::fprintf(stderr, "zanflash-cli: %s\n",
                   Say(OwnText::kUsageRefusingLog,
                       {zan::EscapeControlBytes(*options.log_file), zan::FileReasonText(why)})
                       .c_str());
      return zan::Verdict::kError;
    }
  }
  // The mapping moves into the engine; from here on it is reached through the engine and not
  // through com_map.
  zan::Engine engine(std::move(com_map));
  // Debug mode reaches the engine as the window program's switch /ud, so both programs turn it on
  // in the same way.
  engine.SetCommandLine(
      {program, options.debug ? std::vector<std::string>{"/ud"} : std::vector<std::string>{}});
  if (options.debug) {
    engine.Player().SetSilenceReport([](const std::string& why) {
      std::fprintf(stderr, "%s: no sound: %s\n", kProgram, why.c_str());
    });
  }
  engine.SetProgram(kProgram, zan::kZanVersion, options.front_end.flash);
  // Identify attaches its own JSON sink and front end, so it has to branch off before those of an
  // ordinary run are set up; otherwise each event would appear twice on stdout.
  if (options.identify) {
    return Identify(app, engine, options);
  }
  // The run's events: on stdout with --json, into the bench's pipe with --events-fd.
  zan::JsonLinesSink json_out(stdout);
  if (options.front_end.json) {
    engine.Recorder().AddSink(&json_out);
  }
  // Stays null without --events-fd, and then events_out below is created but not attached to the
  // recorder.
  std::FILE* events_file = nullptr;
  // Declared outside the block because events_out writes to the queue's stream for the rest of the
  // run. Being declared before the sink, the queue is also destroyed after it.
  std::unique_ptr<zan::platform::OutputQueue> events_queue;
  if (options.events_fd >= 0) {
    if (zan::platform::OpenDescriptorStream(options.events_fd) == nullptr) {
      return UsageError(Say(OwnText::kUsageEventsFdNotOpen, {std::to_string(options.events_fd)}));
    }
    // Queued as stdout is, so that a supervisor slow to read never holds up the modem.
    events_queue = std::make_unique<zan::platform::OutputQueue>(options.events_fd);
    events_file = events_queue->Stream();
  }
  zan::JsonLinesSink events_out(events_file);
  if (events_file != nullptr) {
    engine.Recorder().AddSink(&events_out);
  }
  // Set before FormShow, so that it already holds when an upload begins.
  ApplyTestTransmitTimeout(engine.Protocol());
  zan::TerminalFrontEnd front_end(engine, options.front_end);
  // A signal ends the run with its verdict (and its run log) before the process ends.
  const zan::InterruptHandling interrupt_handling(
      engine, kProgram, [&engine, &front_end](int status) {
        // The status is 128 plus the signal number, so 130 becomes 2 (SIGINT) and 143 becomes 15
        // (SIGTERM). The verdict has to be given first, as the next call ends the process.
        front_end.EndInterrupted(status - 128, engine.Outcome().left_in_boot_loader);
        zan::EndProcessNow(status);
      });
  engine.SetFrontEnd(&front_end);
  zan::RunLog run_log(engine, kProgram, options.log_file.value_or(std::string()));
  // The run log is created after the front end, which learns of it here, before the run starts.
  front_end.SetRunLog(&run_log);
  QObject::connect(&front_end, &zan::TerminalFrontEnd::Finished, &app,
                   [&app](int status) { app.exit(status); });
  // Starts the run, so the sinks, the front end, the run log and the connection to app.exit have
  // to be in place by now.
  engine.FormShow();
  return app.exec();
}
