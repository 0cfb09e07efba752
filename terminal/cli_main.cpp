// zanflash-cli: the flash utility in a terminal, for automation and machines without a display.
#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/interrupt.h"
#include "engine/run_log.h"
#include "payload/command_line.h"
#include "payload/terminal_text.h"
#include "platform/own_file.h"
#include "platform/places.h"
#include "platform/port_discovery.h"
#include "supervisor/bench_supervisor.h"
#include "terminal/release_check.h"
#include "terminal/terminal_front_end.h"
#include "zan_version.h"

namespace {

constexpr char kUsage[] =
    "Usage: zanflash-cli [--build FILE] [--flash] [--port N|DEVICE] [--com N=DEVICE]...\n"
    "                    [--list-ports] [--log FILE] [--debug] [--version] [--help]\n"
    "       zanflash-cli [--build FILE] --flash --all [--port DEVICE]... [--debug]\n"
    "\n"
    "Probes COM1 to COM4 as the window program does and writes every event-log line to\n"
    "stdout (UTF-8). The port rows, the upload's progress and a closing verdict (the last\n"
    "line) go to stderr.\n"
    "\n"
    "  --build FILE      read the configuration and the firmware from FILE instead of this\n"
    "                    program's own file (a release made with zanpack build)\n"
    "  --flash           press FLASH! once the scan offers a modem\n"
    "  --port N          tick the box of COM N (1 to 4) first; refused if that port has no\n"
    "                    modem that can be flashed\n"
    "  --port DEVICE     probe DEVICE (a path such as /dev/ttyUSB0) alone, as COM1, and tick it\n"
    "  --com N=DEVICE    COM N is DEVICE (repeatable; an empty DEVICE leaves COM N empty)\n"
    "  --list-ports      show which device each COM port is and every serial device found\n"
    "  --log FILE        write the run log to FILE instead of the run-log folder\n"
    "  --all             with --flash: flash every modem at once, each device in a run of its\n"
    "                    own as its COM1; the event-log lines come behind their device's row\n"
    "                    (\"COM3: \", \"ttyUSB0: \"), stderr shows each device's progress and "
    "ends\n"
    "                    with a table of outcomes\n"
    "                    (with --all, each --port DEVICE names a device of the bench, instead\n"
    "                    of those of COM1 to COM4)\n"
    "  --debug           debug mode, as /ud is for the window program\n"
    "  --version         the version\n"
    "  --help            this text\n"
    "Options that take a value accept it as the next argument or after '=' (--port=2).\n"
    "\n"
    "COM1 to COM4 are, row by row: --com or --port DEVICE, else ZANFLASH_COM1 to ZANFLASH_COM4,\n"
    "else the machine's serial devices (USB adapters and modems first, by their\n"
    "/dev/serial/by-id name, then on-board ports with a UART behind them);\n"
    "ZANFLASH_PORTS=legacy gives /dev/ttyS0 to /dev/ttyS3. The temporary firmware files go to\n"
    "ZANFLASH_DRIVE_C (default a private folder of yours). Every flash run writes a run log\n"
    "into $XDG_STATE_HOME/zanflash (default ~/.local/state/zanflash); the newest 50 are kept.\n"
    "\n"
    "Exit status: 0 flashed (the boot loader's \"Program was successful\" for the last image\n"
    "programmed, and the modem code started again), or without --flash a modem was found;\n"
    "1 a flash run that ended otherwise; 2 no modem found; 3 incompatible modem; 4 bad usage,\n"
    "a file that is not a release, or an error before the run; 5 nothing to do: the modem\n"
    "needs no update and nothing was programmed. With --all: 0 every modem found was flashed\n"
    "or was up to date; 1 any run failed; 2 no modem found; 3 a modem was refused as\n"
    "incompatible (and none failed); 130/143 stopped by SIGINT or SIGTERM, which every run\n"
    "is given (the modems left in their boot loaders are named).\n"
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

constexpr char kProgram[] = "zanflash-cli";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (try --help)\n", kProgram, message.c_str());
  return zan::Verdict::kError;
}

// For tests only: ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS shortens the upload's transmit time-out
// (1092 ticks of 55 ms, about a minute) so that a line held too long fails quickly. A value that
// is not a whole number from 1 to 65535 is ignored with a warning.
void ApplyTestTransmitTimeout(zan::platform::AsciiTransfer& transfer) {
  const char* name = "ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS";
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return;
  }
  char* end = nullptr;
  const unsigned long ticks = std::strtoul(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || ticks < 1 || ticks > 65535) {
    std::fprintf(stderr, "zanflash-cli: ignoring %s=%s (not a number of ticks from 1 to 65535)\n",
                 name, text);
    return;
  }
  transfer.SetTransmitTimeoutTicks(static_cast<std::uint32_t>(ticks));
}

struct CliOptions {
  std::string build_file;
  bool debug = false;
  bool list_ports = false;
  bool show_version = false;
  bool show_help = false;
  std::optional<std::string> log_file;
  std::optional<std::string> port_device;  // --port DEVICE
  std::vector<std::pair<int, std::string>> com;
  zan::TerminalFrontEnd::Options front_end;
};

// Parses the arguments; returns the usage error's text, or nothing.
std::optional<std::string> Parse(const std::vector<std::string>& args, CliOptions& options) {
  bool port_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    const std::size_t equals = name.find('=');
    if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.erase(equals);
    }
    const bool takes_value =
        name == "--build" || name == "--port" || name == "--com" || name == "--log";
    if (takes_value && !value) {
      if (i + 1 >= args.size()) {
        return name + " needs a value";
      }
      value = args[++i];
    } else if (!takes_value && value) {
      return name + " takes no value";
    }
    if (name == "--help" || name == "-h") {
      options.show_help = true;
    } else if (name == "--version") {
      options.show_version = true;
    } else if (name == "--flash") {
      options.front_end.flash = true;
    } else if (name == "--debug") {
      options.debug = true;
    } else if (name == "--list-ports") {
      options.list_ports = true;
    } else if (name == "--build") {
      if (value->empty()) {
        return "--build needs a file name";
      }
      options.build_file = *value;
    } else if (name == "--log") {
      if (value->empty()) {
        return "--log needs a file name";
      }
      options.log_file = *value;
    } else if (name == "--port") {
      if (port_given) {
        return "--port may be given once";
      }
      port_given = true;
      if (value->find('/') != std::string::npos) {
        options.port_device = *value;
        options.front_end.port = 1;
      } else if (value->size() == 1 && (*value)[0] >= '1' && (*value)[0] <= '4') {
        options.front_end.port = (*value)[0] - '0';
      } else {
        return "--port takes a port number from 1 to 4 or a device path such as /dev/ttyUSB0, "
               "not '" +
               *value + "'";
      }
    } else if (name == "--com") {
      const std::size_t at = value->find('=');
      if (at != 1 || (*value)[0] < '1' || (*value)[0] > '4') {
        return "--com takes N=DEVICE with N from 1 to 4, not '" + *value + "'";
      }
      options.com.emplace_back((*value)[0] - '0', value->substr(2));
    } else {
      return "unknown argument " + args[i];
    }
  }
  if (options.port_device && !options.com.empty()) {
    return "--port DEVICE probes that device alone and does not go with --com";
  }
  return std::nullopt;
}

void ApplyComMapping(const CliOptions& options) {
  if (options.port_device) {
    zan::platform::SetComOption(1, *options.port_device);
    for (int n = 2; n <= 4; ++n) {
      zan::platform::SetComOption(n, std::string());
    }
  }
  for (const auto& [n, device] : options.com) {
    zan::platform::SetComOption(n, device);
  }
  zan::platform::UseSerialDiscovery();
}

// --list-ports: the mapping in effect, then every serial device the system reports.
int ListPorts() {
  using zan::platform::ComAssignment;
  std::printf("COM ports:\n");
  for (int n = 1; n <= 4; ++n) {
    const ComAssignment com = zan::platform::ComAssignmentOf(n);
    std::printf("  COM%d  %-24s  %s\n", n,
                com.device.empty() ? "-" : zan::EscapeControlBytes(com.device).c_str(),
                zan::platform::ComSourceName(com.source));
  }
  const std::vector<zan::platform::SerialDevice> all = zan::platform::SystemSerialDevices();
  const std::vector<zan::platform::SerialDevice> used = zan::platform::ComPortOrder(all);
  std::printf("\nSerial devices found:%s\n", all.empty() ? " none" : "");
  for (const zan::platform::SerialDevice& device : all) {
    bool has_hardware = false;
    for (const zan::platform::SerialDevice& in_order : used) {
      has_hardware = has_hardware || in_order.device == device.device;
    }
    std::printf("  %s  %s%s\n", zan::EscapeControlBytes(device.device).c_str(),
                device.usb ? "USB" : "on-board",
                has_hardware ? "" : "  (left out: no UART behind it)");
    const std::pair<const char*, std::string> fields[] = {
        {"description", device.description},
        {"manufacturer", device.manufacturer},
        {"serial number", device.serial_number},
        {"VID:PID", zan::platform::VidPid(device)},
        {"by-id", device.by_id}};
    for (const auto& [label, text] : fields) {
      if (!text.empty()) {
        std::printf("    %-14s%s\n", label, zan::EscapeControlBytes(text).c_str());
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--all") != args.end()) {
    return zan::RunBench(argc, argv, args, kUsage);
  }
  CliOptions options;
  if (const std::optional<std::string> problem = Parse(args, options)) {
    return UsageError(*problem);
  }
  if (options.show_help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.show_version) {
    std::printf("%s %s\n", kProgram, zan::kZanVersion);
    return 0;
  }

  QCoreApplication app(argc, argv);
  ApplyComMapping(options);
  if (options.list_ports) {
    return ListPorts();
  }
  const std::string program =
      options.build_file.empty() ? zan::platform::OwnExecutablePath(argv[0]) : options.build_file;
  if (const int refused = zan::RefuseNonRelease(program, !options.build_file.empty());
      refused != 0) {
    return refused;
  }
  // --log FILE is refused before anything runs when FILE is not the program's to replace.
  if (options.log_file) {
    const std::string why = zan::platform::WhyNotOwnFile(*options.log_file, program);
    if (!why.empty()) {
      std::fprintf(stderr, "zanflash-cli: refusing --log %s: %s\n",
                   zan::EscapeControlBytes(*options.log_file).c_str(), why.c_str());
      return zan::Verdict::kError;
    }
  }
  zan::SetCommandLine(program,
                      options.debug ? std::vector<std::string>{"/ud"} : std::vector<std::string>{});

  zan::Engine engine;
  engine.Player().SetEnabled(false);
  ApplyTestTransmitTimeout(engine.Protocol());
  zan::TerminalFrontEnd front_end(engine, options.front_end);
  // A signal ends the run with its verdict (and its run log) before the process ends.
  const zan::InterruptHandling interrupt_handling(
      engine, kProgram, [&engine, &front_end](int status) {
        front_end.EndInterrupted(status - 128, engine.Outcome().left_in_boot_loader);
        zan::EndProcessNow(status);
      });
  engine.SetFrontEnd(&front_end);
  zan::RunLog run_log(engine, kProgram, options.log_file.value_or(std::string()));
  front_end.SetRunLog(&run_log);
  QObject::connect(&front_end, &zan::TerminalFrontEnd::Finished, &app,
                   [&app](int status) { app.exit(status); });
  engine.FormShow();
  return app.exec();
}
