// The closing verdict of a run: one line in plain English that names the port and its device and
// says what happened, and the exit status that goes with it. Both front ends use it: the terminal
// writes it as the last line on stderr, the run log ends with it. It is the run's one outcome
// (run_outcome.h), rendered.
#pragma once

#include <string>

#include "engine/engine.h"
#include "engine/run_outcome.h"

namespace zan {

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

  // --port N named a port whose modem cannot be flashed; device is its device, or empty.
  static Verdict NotSelectable(int port, const std::string& device);
};

// The closing line and exit status of the run's one outcome.
Verdict ClosingVerdict(const RunOutcome& outcome);

// "COM2 (/dev/ttyUSB0)", or "COM2 (no device)" when device is empty.
std::string PortAndDevice(int port, const std::string& device);

}  // namespace zan
