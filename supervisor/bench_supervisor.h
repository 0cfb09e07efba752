// zanflash-cli --flash --all: a bench of modems flashed at once. The supervisor starts one run
// of this very program per device (its own process, its own run folder, its device as COM1), all
// at the same time, and reads their output on one event loop: every event-log line goes to
// stdout behind the device's row, their progress to stderr (a live line per device on a
// terminal, a line per 25 % otherwise), and a table of outcomes closes stderr. The release is
// read once here, into a sealed private copy (SealedRelease) handed down as an open descriptor:
// every run reads those same bytes, whatever happens to the file meanwhile.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zan {

// One device of the bench and the name of its row ("COM3", or the device's short name).
struct BenchDevice {
  std::string row;
  std::string path;
};

// The devices of the bench: every --port value given (a device, or a number 1 to 4 for that
// COM port's device), or without any, the devices of COM1 to COM4. A device named twice is
// taken once.
std::vector<BenchDevice> BenchDevices(const std::vector<std::string>& ports);

// How one device's run is started: the program's arguments and the environment it adds. Each
// run keeps its files in a run folder of its own inside the drive-C folder, as any run does.
struct BenchChildCommand {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
};

struct BenchChildPlan {
  std::string device;
  int release_fd = -1;  // the sealed copy of the release, inherited
  bool debug = false;
  std::string bench;   // the bench's name, which its runs' log files carry
  int events_fd = -1;  // the write end of the pipe for the run's events, inherited
};

BenchChildCommand BenchChildArguments(const BenchChildPlan& plan);

// What zanflash-cli --flash --all was asked for.
struct BenchRequest {
  std::string build_file;          // empty: this program's own file
  std::vector<std::string> ports;  // each --port value
  bool debug = false;
  bool quiet = false;  // -q: no live lines and no progress, only the runs' verdicts and errors
  bool json = false;   // --json: every run's events on stdout, each with its device, then the table
};

// The whole of zanflash-cli --flash --all, once its command line is read. Returns the exit
// status.
int RunBench(int argc, char** argv, const BenchRequest& request);

}  // namespace zan
