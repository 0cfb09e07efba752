// One simulated modem for a test: zanmodem-sim on a pseudo-terminal behind a link in the
// test's folder, with a transcript of the commands it received. Stopped when the object goes.
#pragma once

#include <QProcess>
#include <string>
#include <vector>

namespace zan::test {

class SimModem {
 public:
  // Starts the simulator with --link `link`, --transcript `transcript` and the options.
  SimModem(const std::string& link, const std::string& transcript,
           const std::vector<std::string>& options);
  ~SimModem();
  SimModem(const SimModem&) = delete;
  SimModem& operator=(const SimModem&) = delete;

  // True once the link is there: the device is ready.
  bool Ready() const { return ready_; }
  // The commands the modem received, in order, as the transcript holds them ("command ATY14",
  // "boot ATGM", ...; the time stamps left off).
  std::vector<std::string> Commands() const;
  // How many times the transcript shows exactly `entry` (for example "command ATY14").
  int Count(const std::string& entry) const;

 private:
  QProcess process_;
  std::string transcript_;
  bool ready_ = false;
};

}  // namespace zan::test
