/*
 * Runs the simulator as a child process and talks to it through its tty. SimProcess and RunSim
 * both start it through Spawn: the first leaves it running and watches for its link, the second
 * waits for its end and collects its output from files. A Port opens that link, so the simulator
 * must be ready first; its reads work against a deadline and return partial text on a time-out.
 * The folder holding the links and files has to outlive the processes that use it. Generated
 * images depend on the requested size alone, which makes uploads repeatable.
 */
#include "tests/tools/zanmodem-sim/sim_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zan::simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Forks and runs the simulator; the child dies with the test process.
pid_t Spawn(const std::vector<std::string>& arguments, int out_fd, int err_fd) {
  // The pointers refer to the buffers of program and copies, so neither may change before execv.
  // Everything is built before the fork, which leaves the child only simple system calls to make.
  std::vector<char*> argv;
  std::string program = ZANMODEM_SIM_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal would never come. The child then
    // has a new parent, notices it here and leaves.
    if (::getppid() != parent) {
      ::_exit(127);
    }
    // A negative descriptor means that the child keeps the test's own output.
    if (out_fd >= 0) {
      ::dup2(out_fd, STDOUT_FILENO);
    }
    if (err_fd >= 0) {
      ::dup2(err_fd, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Death by a signal has no exit status and is reported as -1.
int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp writes the final name over the six X's, so it needs a writable string. An empty TMPDIR
  // counts as unset.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zanmodem-sim-test-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) {
    path_ = pattern;
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    // With an error code remove_all reports a failure instead of throwing out of the destructor.
    // It removes symbolic links without following them.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

SimProcess::SimProcess(const std::string& link, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"--link", link};
  arguments.insert(arguments.end(), options.begin(), options.end());
  pid_ = Spawn(arguments, -1, -1);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  struct stat st {};
  while (pid_ > 0 && Clock::now() < deadline) {
    // lstat sees the link itself, whatever it points to. Anything already at this path would count
    // as ready, so the path must be free at the start.
    if (::lstat(link.c_str(), &st) == 0) {
      ready_ = true;
      break;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // The child has been reaped and its number may be given to another process, so Stop must not
      // signal it any more.
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SimProcess::~SimProcess() {
  Stop();
}

// Can be called again: once the process is reaped this returns -1 and sends nothing, which lets
// the destructor follow an explicit Stop.
int SimProcess::Stop() {
  if (pid_ <= 0) {
    return -1;
  }
  ::kill(pid_, SIGTERM);
  return WaitExit(std::chrono::seconds(5));
}

int SimProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) {
    return -1;
  }
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Checked before the deadline, so even a zero timeout notices a process that has already
    // ended. On a time-out pid_ is kept and a later call can still reap it.
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      return ExitStatus(status);
    }
    if (Clock::now() >= deadline) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RunResult RunSim(const std::vector<std::string>& arguments) {
  RunResult result;
  TempDir dir;
  // Files, unlike pipes, don't fill up while nobody reads, so the blocking wait below can't
  // deadlock on long output.
  const std::string out_path = dir / "out";
  const std::string err_path = dir / "err";
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const pid_t pid = Spawn(arguments, out_fd, err_fd);
  ::close(out_fd);
  ::close(err_fd);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    result.status = ExitStatus(status);
  }
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

Port::Port(const std::string& path) {
  // O_NOCTTY keeps the terminal from becoming the test's controlling one. O_CLOEXEC keeps
  // simulators started later from inheriting the descriptor and holding the terminal open after
  // Close.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    return;
  }
  termios tio{};
  if (::tcgetattr(fd_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
}

Port::~Port() {
  Close();
}

void Port::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool Port::Write(const std::string& bytes) {
  std::size_t done = 0;
  // One write may take only part of the bytes, so the loop goes on from done. A closed port gives
  // false unless bytes is empty.
  while (fd_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return done == bytes.size();
}

std::size_t Port::WriteWithoutBlocking(const std::string& bytes) {
  const int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A full tty makes the write fail instead of waiting, and that ends the loop. The port must be
    // open.
    if (n <= 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::fcntl(fd_, F_SETFL, flags);
  return done;
}

std::string Port::ReadUntil(const std::string& needle, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = Clock::now() + timeout;
  // An empty needle is found in any string, so it is tested apart and means reading until the time
  // is up.
  while (fd_ >= 0 && (needle.empty() || got.find(needle) == std::string::npos)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    pollfd pfd{fd_, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check, which decides whether to
    // stop.
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    if ((pfd.revents & POLLIN) == 0) {
      break;  // hung up
    }
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    // A chunk may run past the needle; the surplus is returned too and not kept for the next read.
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string Port::ReadFor(std::chrono::milliseconds duration) {
  return ReadUntil("", duration);
}

bool Port::WaitHangup(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (fd_ >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    if ((pfd.revents & (POLLHUP | POLLERR)) != 0) {
      return true;
    }
    // Pending data is read and dropped, otherwise poll would report it again at once. An end of
    // file or EIO also counts as a hang-up.
    char buffer[256];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno == EIO)) {
      return true;
    }
  }
  return false;
}

std::string MakeHexImage(std::size_t approximate_size) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  std::uint32_t address = 0;
  std::uint32_t seed = 12345;
  const auto record = [&](int type, std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> bytes = {
        static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(offset & 0xFF), static_cast<std::uint8_t>(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
      sum += b;
    }
    // The checksum brings the sum of all the bytes to zero modulo 256. For the end record 00 00 00
    // 01 the sum is 1 and the checksum FF.
    bytes.push_back(static_cast<std::uint8_t>(-sum & 0xFF));
    text.push_back(':');
    for (std::uint8_t b : bytes) {
      text.push_back(kHex[b >> 4]);
      text.push_back(kHex[b & 0x0F]);
    }
    text += "\r\n";
  };
  // 13 is the length of the end record, ":00000001FF\r\n". A data record takes 77 characters, so
  // the text can end up somewhat longer than asked for.
  while (text.size() + 13 < approximate_size) {
    // 32 divides 64 KiB evenly, so no data record crosses a boundary. Address 0x10020 is written
    // as upper part 1 and offset 0x0020.
    if (address % 0x10000 == 0) {
      const auto upper = static_cast<std::uint16_t>(address >> 16);
      record(0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
    }
    std::vector<std::uint8_t> data(32);
    for (std::uint8_t& b : data) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(seed >> 16);
    }
    record(0x00, static_cast<std::uint16_t>(address & 0xFFFF), data);
    address += 32;
  }
  record(0x01, 0, {});
  return text;
}

// A file that can't be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zan::simtest
