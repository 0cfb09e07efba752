// zanflash-cli: the flash utility in a terminal, for automation and machines without a display.
#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/bench_supervisor.h"
#include "app/engine.h"
#include "app/interrupt.h"
#include "app/release_check.h"
#include "app/terminal_front_end.h"
#include "payload/command_line.h"
#include "platform/places.h"

namespace {

// One text serves three uses: --help prints it on stdout, a usage error prints it on stderr behind
// the complaint, and RunBench() receives it for the --all mode.
constexpr char kUsage[] =
    "Usage: zanflash-cli [--build FILE] [--flash] [--port N] [--debug]\n"
    "       zanflash-cli [--build FILE] --flash --all [--port DEVICE]... [--debug]\n"
    "\n"
    "Probes COM1 to COM4 as the window program does and writes every event-log line to\n"
    "stdout (UTF-8). The port rows and the upload's progress go to stderr.\n"
    "\n"
    "  --build FILE  read the configuration and the firmware from FILE instead of this\n"
    "                program's own file (a release made with zanpack build)\n"
    "  --flash       press FLASH! once the scan offers a modem\n"
    "  --port N      tick the box of COM N (1 to 4) first; refused if that port has no\n"
    "                modem that can be flashed\n"
    "  --all         with --flash: flash every modem at once, each device in a run of its\n"
    "                own as its COM1; the event-log lines come behind their device's row\n"
    "                (\"COM3: \", \"ttyUSB0: \"), stderr shows each device's progress and ends\n"
    "                with a table of outcomes\n"
    "  --port DEVICE with --all (repeatable): the devices of the bench, instead of those of\n"
    "                COM1 to COM4\n"
    "  --debug       debug mode, as /ud is for the window program\n"
    "  --help        this text\n"
    "\n"
    "COM1 to COM4 are the devices in ZANFLASH_COM1 to ZANFLASH_COM4 (default /dev/ttyS0 to\n"
    "/dev/ttyS3); the temporary firmware files go to ZANFLASH_DRIVE_C (default a private\n"
    "folder of yours).\n"
    "\n"
    "Exit status: 0 a modem was found (without --flash), or the flash run ended with the boot\n"
    "loader's \"Program was successful\" and the modem code started again; 1 a flash run that\n"
    "ended otherwise (an error inside it included); 2 no modem found; 3 incompatible modem;\n"
    "4 bad usage, or an error that stopped the run before a flash run began. With --all: 0\n"
    "every modem found was flashed or was up to date; 1 any run failed; 2 no modem found;\n"
    "3 a modem was refused as incompatible (and none failed); 130/143 stopped by SIGINT or\n"
    "SIGTERM, which every run is given (the modems left in their boot loaders are named).\n"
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

// Returns status 4 instead of exiting, so that main() can report a bad argument and leave in one
// return statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "zanflash-cli: %s\n\n%s", message.c_str(), kUsage);
  return zan::TerminalFrontEnd::kExitError;
}

// For tests only: ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS shortens the upload's transmit time-out
// (1092 ticks of 55 ms, about a minute) so that a line held too long fails quickly. A value that
// is not a whole number from 1 to 65535 is ignored with a warning.
void ApplyTestTransmitTimeout(zan::platform::AsciiTransfer& transfer) {
  const char* name = "ZANFLASH_TEST_TRANSMIT_TIMEOUT_TICKS";
  const char* text = std::getenv(name);
  // An unset or empty variable keeps the normal time-out and gives no warning.
  if (text == nullptr || *text == '\0') {
    return;
  }
  char* end = nullptr;
  const unsigned long ticks = std::strtoul(text, &end, 10);
  // The test of the first character is needed because strtoul() itself accepts leading blanks and
  // a sign: " 5" and "+5" are refused here. "20ms" fails at *end, which points to the "m", and "0"
  // and "70000" fail the range. A number too large for unsigned long comes back as ULONG_MAX, so
  // the upper bound catches it as well.
  if (*text < '0' || *text > '9' || *end != '\0' || ticks < 1 || ticks > 65535) {
    std::fprintf(stderr, "zanflash-cli: ignoring %s=%s (not a number of ticks from 1 to 65535)\n",
                 name, text);
    return;
  }
  transfer.SetTransmitTimeoutTicks(static_cast<std::uint32_t>(ticks));
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are copied before QCoreApplication is constructed, since Qt may take options of
  // its own out of argc and argv.
  std::vector<std::string> args(argv + 1, argv + argc);
  // --all is looked for at any position before the other options are parsed. The bench gets the
  // whole argument list, and the loop below handles single runs only.
  if (std::find(args.begin(), args.end(), "--all") != args.end()) {
    return zan::RunBench(argc, argv, args, kUsage);
  }
  std::string build_file;
  bool debug = false;
  zan::TerminalFrontEnd::Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Arguments are handled from left to right, so --help counts only if nothing before it was
    // refused: "--flash --help" prints the text and returns 0, while "--bogus --help" is a usage
    // error.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--flash") {
      options.flash = true;
    } else if (arg == "--debug") {
      debug = true;
    } else if (arg == "--build" || arg == "--port") {
      if (i + 1 >= args.size()) {
        return UsageError(arg + " needs a value");
      }
      // Advancing i consumes the value, so the loop does not read it as an option of its own. When
      // an option is repeated, the last value wins.
      const std::string& value = args[++i];
      if (arg == "--build") {
        build_file = value;
      } else {
        // The length is tested first, which keeps value[0] valid for an empty value and refuses
        // "12" and "03". For "3" the subtraction below gives '3' - '0' = 3. Port 0 cannot be
        // entered, as it stands for no choice in Options.
        if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
          return UsageError("--port takes a port number from 1 to 4");
        }
        options.port = value[0] - '0';
      }
    } else {
      return UsageError("unknown argument " + arg);
    }
  }

  // Without --build, or with an empty value for it, the release is looked for in the program's own
  // file.
  const std::string program =
      build_file.empty() ? zan::platform::OwnExecutablePath(argv[0]) : build_file;
  // A nonzero result is already the exit status. The check comes before the application and the
  // engine exist, so a refused file starts nothing that would have to be stopped.
  if (const int refused = zan::RefuseNonRelease(program, !build_file.empty()); refused != 0) {
    return refused;
  }
  QCoreApplication app(argc, argv);
  zan::SetCommandLine(program,
                      debug ? std::vector<std::string>{"/ud"} : std::vector<std::string>{});

  // The order of these locals matters at the end of main(): they are destroyed in reverse, so the
  // front end and the interrupt handling, which were both handed the engine, go before it does.
  zan::Engine engine;
  engine.Player().SetEnabled(false);
  ApplyTestTransmitTimeout(engine.Protocol());
  const zan::InterruptHandling interrupt_handling(engine, "zanflash-cli");
  zan::TerminalFrontEnd front_end(engine, options);
  engine.SetFrontEnd(&front_end);
  // Connected before FormShow(), so that no Finished signal can be missed.
  // QCoreApplication::exit() acts only on a running event loop, so the signal has to come while
  // app.exec() runs; its status is then what exec() returns and the program's exit status.
  QObject::connect(&front_end, &zan::TerminalFrontEnd::Finished, &app,
                   [&app](int status) { app.exit(status); });
  engine.FormShow();
  return app.exec();
}
