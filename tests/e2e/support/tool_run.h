// Runs one program to its end (or to a time limit), with its own working folder and
// environment, and keeps what it wrote.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zan::test {

struct ToolResult {
  bool finished = false;  // false: killed at the time limit, or it did not start
  int exit_status = -1;
  std::string out;
  std::string err;
  long long milliseconds = 0;
};

// `environment` is added to (and overrides) the test's own environment.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder,
                   const std::map<std::string, std::string>& environment, int time_limit_ms);

// The text cut into lines at '\n' (a last line without one counts too).
std::vector<std::string> Lines(const std::string& text);

}  // namespace zan::test
