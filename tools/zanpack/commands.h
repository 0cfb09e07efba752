// The commands of zanpack. Each takes the arguments behind its name and returns the exit
// status: 0 done, 1 failed (one line on stderr), 2 bad usage.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zan::zanpack {

using Args = std::vector<std::string>;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunBuild(const Args& args);
int RunInfo(const Args& args);
int RunCompress(const Args& args);
int RunExpand(const Args& args);

// Writes "zanpack: " and the message as one line on stderr.
void PrintError(const std::string& message);
// Writes the bad usage in one line on stderr and returns kExitUsage.
int UsageError(const std::string& message);

// Runs a command's work and returns its status; an exception ends it as failed, with
// "COMMAND: " and its message on stderr after what stdout already holds.
int ReportingFailure(const char* command, const std::function<int()>& work);

// The operands of a command that takes no options of its own ("--" ends the options); a
// usage problem comes back as its message.
std::optional<std::string> CommandOperands(const Args& args, Args& operands);

}  // namespace zan::zanpack
