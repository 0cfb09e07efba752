// Debug mode and the path of the program's own file, both from the command line.
#pragma once

#include <string>
#include <vector>

#include "payload/config.h"

namespace zan {

// What the front end hands the engine once, at program start: the full path of the file that
// carries the payload (normally the program's own file) and the arguments behind it.
struct CommandLine {
  std::string program_path;
  std::vector<std::string> arguments;
};

// Each start-up step: config.ExeName := the program path; config.DebugMode is set when the
// first argument is exactly "/ud" or "/UD". Nothing clears DebugMode; later arguments are never
// looked at.
void ReadCommandLine(const CommandLine& given, RunConfig& config);

// True for the debug switch exactly as the command line must carry it.
bool IsDebugSwitch(const std::string& argument);

}  // namespace zan
