/*
 * Runs the simulator as a child process, waits until its link appears, and reads the commands back
 * from the transcript file it writes.
 */
#include "tests/modem/support/sim_modem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <fstream>

namespace zan::test {

SimModem::SimModem(const std::string& link, const std::string& transcript,
                   const std::vector<std::string>& options)
    : transcript_(transcript) {
  QStringList arguments{"--link", QString::fromStdString(link), "--transcript",
                        QString::fromStdString(transcript)};
  for (const std::string& option : options) {
    arguments << QString::fromStdString(option);
  }
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.start(QString::fromUtf8(ZAN_MODEM_SIM), arguments);
  if (!process_.waitForStarted(5000)) {
    return;
  }
  // Polls up to 500 times at 10 ms, about 5 seconds; on a time-out or an early exit of the child
  // ready_ stays false.
  for (int i = 0; i < 500; ++i) {
    struct stat info {};
    // lstat looks at the link itself and does not follow it to the terminal.
    if (lstat(link.c_str(), &info) == 0) {
      ready_ = true;
      return;
    }
    if (process_.state() != QProcess::Running) {
      return;
    }
    usleep(10000);
  }
}

SimModem::~SimModem() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    // A child that ignores the polite request for 5 seconds is killed, so none outlives its test.
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

std::vector<std::string> SimModem::Commands() const {
  std::vector<std::string> commands;
  std::ifstream in(transcript_);
  std::string line;
  while (std::getline(in, line)) {
    // Drops everything up to the first blank: "12 boot ATGM" becomes "boot ATGM". A line without a
    // blank is kept whole.
    const std::size_t blank = line.find(' ');
    commands.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return commands;
}

int SimModem::Count(const std::string& entry) const {
  const std::vector<std::string> commands = Commands();
  return static_cast<int>(std::count(commands.begin(), commands.end(), entry));
}

}  // namespace zan::test
