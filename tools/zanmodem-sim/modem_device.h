#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "tools/zanmodem-sim/hex_checker.h"
#include "tools/zanmodem-sim/image_store.h"
#include "tools/zanmodem-sim/sim_options.h"
#include "tools/zanmodem-sim/transcript.h"

namespace zan::sim {

// The modem as its user sees it on the line: the Hayes command interpreter of the modem
// code, the boot loader with its "Boot>" prompt, and the boot loader's Intel HEX programming.
// It takes received bytes one at a time and collects what it sends back; the line itself
// (device, pacing, presence of a client) is somebody else's business.
class ModemDevice {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  ModemDevice(const SimOptions& options, Transcript* transcript, ImageStore* images);

  // One byte off the line.
  void Receive(char c, TimePoint now);

  // Runs what is due by now: the end of a reset, the boot loader's receive time-out, the
  // close of a finished upload. input_waiting says whether unread bytes wait on the line
  // (the boot loader is not idle then, only slow to read).
  void Advance(TimePoint now, const std::function<bool()>& input_waiting);

  // When Advance next has something to do; TimePoint::max() when nothing is pending.
  TimePoint NextDeadline() const;

  // The modem holds the line (does not read) until then, while it writes its flash.
  TimePoint HoldUntil() const { return hold_until_; }

  // The bytes the modem has sent since the last call.
  std::string TakeOutput();

  // The line is gone (word "unplugged") or the simulator stops (word "stopped"): an upload
  // in progress is closed with what arrived.
  void Stop(TimePoint now, const char* word);

 private:
  enum class Mode { kCommand, kResetting, kBoot, kHex };

  void ReceiveCommandChar(char c, TimePoint now);
  void ExecuteModemCommand(const std::string& line, TimePoint now);
  void ExecuteBootCommand(const std::string& line, TimePoint now);
  void ReceiveHex(char c, TimePoint now);

  void StartUpload(TimePoint now);
  // The boot loader stops taking text: it gives its verdict (unless word is set, which
  // means the line went away and nothing is said).
  void EndUpload(TimePoint now, bool end_record, const char* word);
  // Saves the image and writes the upload's transcript line.
  void FinishUpload(TimePoint now);

  bool Listed(const std::vector<std::string>& list, const std::string& command) const;
  // Starts holding the output back when command's answer is to come late.
  void DelayAnswer(const std::string& command, TimePoint now);
  // Where the modem's words go now: the line, or behind a late answer.
  std::string& Output() { return late_pending_ ? late_ : out_; }
  void Answer(const std::string& text);
  void Prompt();
  std::string Cased(const std::string& text) const;

  const SimOptions& options_;
  Transcript* transcript_;
  ImageStore* images_;

  Mode mode_;
  CodeState code_;
  std::string line_;
  bool line_overlong_ = false;
  std::string out_;
  // What the modem says from a late answer on, held until the answer is due.
  std::string late_;
  bool late_pending_ = false;
  TimePoint late_due_{};

  TimePoint reset_end_{};
  TimePoint hold_until_{};

  // The upload in progress, or just ended and waiting for its last line feed.
  HexChecker checker_;
  std::string image_;
  bool skip_lf_ = false;
  TimePoint last_rx_{};
  bool closing_ = false;
  TimePoint closing_deadline_{};
  std::string upload_check_;
  std::string upload_verdict_;
};

}  // namespace zan::sim
