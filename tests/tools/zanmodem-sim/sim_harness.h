#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace zan::simtest {

// A private folder for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// One running simulator, started with --link and the given options; it is stopped with
// SIGTERM when the object goes.
class SimProcess {
 public:
  SimProcess(const std::string& link, const std::vector<std::string>& options);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // True once the link exists (the device is ready), within a few seconds.
  bool ready() const { return ready_; }
  // Sends SIGTERM and returns the exit status (-1 if it did not exit normally).
  int Stop();
  // Waits up to timeout for the process to end on its own; its exit status, or -1.
  int WaitExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Runs the simulator with arguments and captures its exit status and output.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult RunSim(const std::vector<std::string>& arguments);

// The client's end: the device opened through the link with plain termios, raw.
class Port {
 public:
  explicit Port(const std::string& path);
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Writes everything (blocking as the line pushes back); false on error.
  bool Write(const std::string& bytes);
  // Writes what the line takes without waiting; returns how many bytes that was.
  std::size_t WriteWithoutBlocking(const std::string& bytes);
  // Reads until the received text contains needle or timeout passes; returns what came.
  std::string ReadUntil(const std::string& needle, std::chrono::milliseconds timeout);
  // Reads whatever comes within the time given.
  std::string ReadFor(std::chrono::milliseconds duration);
  // True when the device hangs up (the other end disappeared) within the time given.
  bool WaitHangup(std::chrono::milliseconds timeout);
  void Close();

 private:
  int fd_ = -1;
};

// An Intel HEX image of about the size given: 32-byte data records with CR LF line ends,
// extended linear address records at every 64 KiB, and the end record.
std::string MakeHexImage(std::size_t approximate_size);

std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace zan::simtest
