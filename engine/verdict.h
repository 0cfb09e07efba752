// The closing verdict of a run: one line in plain English that names the port and its device and
// says what happened, and the exit status that goes with it. Both front ends use it: the terminal
// writes it as the last line on stderr, the run log ends with it.
#pragma once

#include <string>

#include "engine/engine.h"

namespace zan {

class ControlsModel;

struct Verdict {
  // Exit statuses of zanflash-cli.
  static constexpr int kFlashed = 0;       // flashed; without --flash: a modem was found
  static constexpr int kFailed = 1;        // a flash run that did not end in success
  static constexpr int kNoModem = 2;       // the scan found no modem
  static constexpr int kIncompatible = 3;  // the modem belongs to none of the release's countries
  static constexpr int kError = 4;         // bad usage, or an error before or around the run
  static constexpr int kNothingToDo = 5;   // the modem needs no update; nothing was programmed

  int exit_status = kError;
  std::string text;  // one line, UTF-8, no control bytes (escaped), without the program's name

  // The run was stopped by `signal_number` (SIGINT, SIGTERM, SIGHUP) while `port` was in use;
  // `in_boot_loader` says whether the modem was left in its boot loader. Exit 128 + signal.
  static Verdict Interrupted(int signal_number, bool in_boot_loader, int port);
  // --port N named a port whose modem cannot be flashed.
  static Verdict NotSelectable(int port);
  // An error stopped the program before the run began.
  static Verdict StoppedBefore(const std::string& why);
};

// "COM2 (/dev/ttyUSB0)", or "COM2 (no device)".
std::string PortAndDevice(int port);

// The verdict on a run that has ended: the scan report without a flash run (`flash_asked`
// false), the final state after a scan or a flash run, or the incompatibility ending.
// `flash_seconds` is the time the flash run took.
Verdict JudgeRun(const RunOutcome& outcome, const RunState& state, const ControlsModel& model,
                 bool flash_asked, double flash_seconds);

}  // namespace zan
