// The frame of a whole run: a private folder with the working folder of the program, the folder
// that stands for drive C:, COM1 to COM4 pointing into it (at nothing until a simulated modem is
// started there), and the simulators' transcripts and saved images.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/support/tool_run.h"
#include "tests/e2e/support/workshop.h"
#include "tests/modem/support/sim_modem.h"
#include "tests/platform/support/pty_peer.h"

namespace zan::test {

// The names in a folder, sorted (none when it cannot be read).
std::vector<std::string> Names(const std::string& folder);

// What zanflash-cli did.
struct CliRun {
  bool finished = false;
  int exit_status = -1;
  std::vector<std::string> out;  // stdout, line by line
  std::string err;
  long long milliseconds = 0;
};

class WholeRunFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a simulated modem behind COMn that saves what it receives.
  void StartSim(int n, const std::vector<std::string>& options = {});
  // Stops them all (their transcripts and images stay).
  void StopSims() { sims_.clear(); }

  // zanflash-cli --build `release` (none when empty) and the arguments, in the run's own folders
  // and ports; `environment` is added to that of the run and wins over it.
  CliRun RunCli(const std::string& release, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {});
  // The environment of such a run: ZANFLASH_COM1 to 4, ZANFLASH_DRIVE_C and XDG_STATE_HOME (so
  // that run logs stay in the test's folder).
  void ExportEnvironment() const;

  std::string ComPath(int n) const { return dir_.Path() + "/com" + std::to_string(n); }
  const std::string& WorkingFolder() const { return cwd_; }
  const std::string& DriveC() const { return drive_; }
  // XDG_STATE_HOME of the runs: their run logs go to its zanflash folder.
  std::string StateHome() const { return dir_.Path() + "/state"; }
  std::string TranscriptPath(int n) const {
    return dir_.Path() + "/transcript" + std::to_string(n);
  }

  // The transcript of COMn's modem without the time stamps and without the saved image's name.
  std::vector<std::string> Transcript(int n) const;
  // The milliseconds since its start at which COMn's modem logged the first line that begins with
  // `start`; -1 when none did.
  long long TranscriptTime(int n, const std::string& start) const;
  // The images COMn's modem saved, in order.
  std::vector<std::string> SavedImages(int n) const;
  // What is left in the working folder and the drive-C folder (names): the files in run folders
  // too, and a run folder that no live run holds.
  std::vector<std::string> Leftovers() const;

 private:
  TempDir dir_;
  std::string cwd_;
  std::string drive_;
  std::vector<std::unique_ptr<SimModem>> sims_;
};

}  // namespace zan::test
