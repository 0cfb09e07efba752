#include "payload/command_line.h"

#include <utility>

#include "payload/config.h"

namespace zan {

namespace {

struct CommandLine {
  std::string program_path;
  std::vector<std::string> arguments;
};

CommandLine& Given() {
  static CommandLine given;
  return given;
}

}  // namespace

void SetCommandLine(std::string program_path, std::vector<std::string> arguments) {
  Given().program_path = std::move(program_path);
  Given().arguments = std::move(arguments);
}

bool IsDebugSwitch(const std::string& argument) {
  return argument == "/ud" || argument == "/UD";
}

void ReadCommandLine(RunConfig& config) {
  const CommandLine& given = Given();
  config.ExeName = given.program_path;
  const std::string first = given.arguments.empty() ? std::string() : given.arguments.front();
  if (IsDebugSwitch(first)) {
    config.DebugMode = true;
  }
}

}  // namespace zan
