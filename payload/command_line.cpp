#include "payload/command_line.h"

#include "payload/config.h"

namespace zan {

bool IsDebugSwitch(const std::string& argument) {
  return argument == "/ud" || argument == "/UD";
}

void ReadCommandLine(const CommandLine& given, RunConfig& config) {
  config.ExeName = given.program_path;
  const std::string first = given.arguments.empty() ? std::string() : given.arguments.front();
  if (IsDebugSwitch(first)) {
    config.DebugMode = true;
  }
}

}  // namespace zan
