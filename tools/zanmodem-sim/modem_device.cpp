/*
 * Plays the modem's side of the line as a state machine driven by the caller, who passes in each
 * byte and the current time. Receive routes a byte by mode_ to the command line or to the hex
 * upload, and replies gather in a buffer until TakeOutput fetches them. Advance does what depends
 * on time alone, and NextDeadline tells when to call it. An upload goes through StartUpload,
 * ReceiveHex, EndUpload and FinishUpload; after an end record closing_ bridges the last two, while
 * mode_ is already back at the boot loader.
 */
#include "tools/zanmodem-sim/modem_device.h"

#include <algorithm>

#include "tools/zanmodem-sim/sim_log.h"

namespace zan::sim {
namespace {

// The answers of the modem code and of the boot loader.
const char kOk[] = "OK";
const char kError[] = "ERROR";
const char kBootPrompt[] = "Boot>";
const char kProgHex[] = "Prog HEX";
const char kStartingCode[] = "Starting Modem Code";
const char kCodeCorrupt[] = "Corrupt";
const char kCodeMissing[] = "Missing";
const char kProgramOk[] = "Program was successful";
const char kRxTimeout[] = "No RX data timeout";

// The commands they know, written as the interpreter compares them: capitals, no blanks.
const char kCmdAttention[] = "AT";
const char kCmdProduct[] = "ATI3";
const char kCmdModel[] = "ATI0";
const char kCmdCountry[] = "ATY14";
const char kCmdBoot[] = "ATGBOOT5";
const char kCmdGoModem[] = "ATGM";
const char kCmdProgramHex[] = "AT{A}";
const char kCmdRewriteProfiles[] = "AT&F1S0=0&W&F2S0=0&W1YZ";

// A modem's command buffer is short; longer lines are refused.
constexpr std::size_t kMaxCommandLine = 255;
// Rewriting both stored profiles and restarting keeps the modem deaf for about a second.
constexpr std::chrono::milliseconds kResetTime{1000};
// What follows the end record and the boot loader passes over (its line end, blank lines, a
// Ctrl-Z) is still part of the image, as long as it comes within this time of the last of it.
constexpr std::chrono::milliseconds kTrailWait{100};

// Drops spaces only, not tabs, and raises ASCII letters: "at y14" becomes "ATY14".
std::string Normalized(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == ' ') {
      continue;
    }
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

}  // namespace

// The options are held by reference and must outlive the device. transcript and images are not
// owned and may be null. The code state is copied because uploads change it.
ModemDevice::ModemDevice(const SimOptions& options, Transcript* transcript, ImageStore* images)
    : options_(options),
      transcript_(transcript),
      images_(images),
      mode_(options.start == StartMode::kBoot ? Mode::kBoot : Mode::kCommand),
      code_(options.code) {}

// The swap leaves out_ empty, so no byte is handed out twice. Text held in late_ is not included
// until Advance releases it.
std::string ModemDevice::TakeOutput() {
  std::string out;
  out.swap(out_);
  return out;
}

std::string ModemDevice::Cased(const std::string& text) const {
  if (!options_.lowercase) {
    return text;
  }
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

void ModemDevice::Answer(const std::string& text) {
  Output() += options_.noise + "\r\n" + Cased(text) + "\r\n";
}

void ModemDevice::Prompt() {
  std::string& out = Output();
  out += options_.noise;
  // The prompt starts a fresh line: right after an answer, that line is already there.
  const bool fresh_line = out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0;
  // Only bytes not yet taken count here. With no noise, a prompt right after "ERROR\r\n" adds just
  // "Boot>"; once the output has been fetched, it adds "\r\nBoot>". Noise added above also breaks
  // the fresh line unless it ends in CR LF itself.
  out += (fresh_line ? "" : "\r\n") + Cased(kBootPrompt);
}

// The entries are normalized here, but command must come in normalized already.
bool ModemDevice::Listed(const std::vector<std::string>& list, const std::string& command) const {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
    return entry == "*" || Normalized(entry) == command;
  });
}

// Must run before the Answer it is to delay, because Output() switches to late_ only once
// late_pending_ is set. The first matching entry decides, so a "*" placed early hides those behind
// it.
void ModemDevice::DelayAnswer(const std::string& command, TimePoint now) {
  for (const auto& [entry, delay_ms] : options_.answer_delays) {
    if (entry == "*" || Normalized(entry) == command) {
      // A delay already running keeps its due time; the new answer queues behind the held text,
      // which keeps the replies in order.
      if (!late_pending_) {
        late_pending_ = true;
        late_due_ = now + std::chrono::milliseconds(delay_ms);
      }
      return;
    }
  }
}

void ModemDevice::Receive(char c, TimePoint now) {
  if (closing_) {
    if (checker_.SkippedAfterEnd(c)) {
      image_.push_back(c);
      closing_deadline_ = std::max(now, hold_until_) + kTrailWait;
      return;
    }
    // The first byte that is no trailer closes the upload and is then handled below as boot loader
    // input, so the "A" of a following "ATGM" is not lost.
    FinishUpload(now);
  }
  switch (mode_) {
    case Mode::kResetting:
      return;  // the modem is restarting: what arrives now is lost
    case Mode::kHex:
      ReceiveHex(c, now);
      return;
    case Mode::kCommand:
    case Mode::kBoot:
      ReceiveCommandChar(c, now);
      return;
  }
}

void ModemDevice::ReceiveCommandChar(char c, TimePoint now) {
  // Echo comes before any filtering, so line feeds and backspaces are echoed too.
  if (options_.echo) {
    Output().push_back(c);
  }
  if (c == '\n') {
    return;  // line feeds are no part of a command
  }
  if (c == '\b' || c == 0x7F) {
    if (!line_.empty()) {
      line_.pop_back();
    }
    return;
  }
  if (c != '\r') {
    if (line_.size() < kMaxCommandLine) {
      line_.push_back(c);
    } else {
      line_overlong_ = true;
    }
    return;
  }
  std::string line;
  // Empties line_ for the next command before this one runs.
  line.swap(line_);
  if (mode_ == Mode::kBoot) {
    ExecuteBootCommand(line, now);
  } else {
    ExecuteModemCommand(line, now);
  }
  // Cleared only after the command has run, since both Execute methods read it.
  line_overlong_ = false;
}

void ModemDevice::ExecuteModemCommand(const std::string& line, TimePoint now) {
  const std::string command = Normalized(line);
  if (command.empty()) {
    return;  // a bare carriage return is no command
  }
  if (transcript_ != nullptr) {
    transcript_->Line(now, "command " + Transcript::Printable(line));
  }
  Log("command %s", Transcript::Printable(line).c_str());
  // Tested before DelayAnswer, so a silent command starts no delay.
  if (Listed(options_.silent_on, command)) {
    return;
  }
  if (command.compare(0, 2, kCmdAttention) != 0) {
    return;  // without the attention prefix the modem ignores the line
  }
  DelayAnswer(command, now);
  if (line_overlong_ || Listed(options_.error_on, command)) {
    Answer(kError);
    return;
  }
  if (command == kCmdAttention || command == kCmdGoModem) {
    Answer(kOk);
  } else if (command == kCmdProduct) {
    Answer(options_.ati3);
    Answer(kOk);
  } else if (command == kCmdModel) {
    Answer(options_.model);
    Answer(kOk);
  } else if (command == kCmdCountry) {
    Answer(options_.country);
    Answer(kOk);
  } else if (command == kCmdBoot) {
    mode_ = Mode::kBoot;
    Prompt();
  } else if (command == kCmdRewriteProfiles) {
    // Nothing is answered yet: Advance sends the OK when the 1000 ms are over.
    mode_ = Mode::kResetting;
    reset_end_ = now + kResetTime;
  } else {
    Answer(kError);
  }
}

void ModemDevice::ExecuteBootCommand(const std::string& line, TimePoint now) {
  const std::string command = Normalized(line);
  if (command.empty()) {
    // Unlike the modem code, the boot loader answers a bare carriage return, with a new prompt.
    Prompt();
    return;
  }
  if (transcript_ != nullptr) {
    transcript_->Line(now, "boot " + Transcript::Printable(line));
  }
  Log("boot loader command %s", Transcript::Printable(line).c_str());
  if (Listed(options_.silent_on, command)) {
    return;
  }
  DelayAnswer(command, now);
  if (line_overlong_ || Listed(options_.error_on, command)) {
    Answer(kError);
    Prompt();
  } else if (command == kCmdModel) {
    Answer(options_.model);
    Prompt();
  } else if (command == kCmdGoModem) {
    switch (code_) {
      case CodeState::kGood:
        Answer(kStartingCode);
        // Only good code leaves the boot loader; the other two states report and prompt again.
        mode_ = Mode::kCommand;
        break;
      case CodeState::kCorrupt:
        Answer(kCodeCorrupt);
        Prompt();
        break;
      case CodeState::kMissing:
        Answer(kCodeMissing);
        Prompt();
        break;
    }
  } else if (command == kCmdProgramHex) {
    Answer(kProgHex);
    StartUpload(now);
  } else {
    Prompt();
  }
}

void ModemDevice::StartUpload(TimePoint now) {
  mode_ = Mode::kHex;
  // A new checker drops the record count, the fault and the Ctrl-Z flag of the previous upload.
  checker_ = HexChecker();
  image_.clear();
  skip_lf_ = true;
  last_rx_ = now;
  Log("programming: waiting for Intel HEX text");
}

void ModemDevice::ReceiveHex(char c, TimePoint now) {
  last_rx_ = now;
  if (skip_lf_) {
    skip_lf_ = false;
    if (c == '\n') {
      return;  // the line feed after "AT{A}\r" belongs to the command
    }
  }
  // Stored before checking, so the image keeps bad characters as they came.
  image_.push_back(c);
  if (options_.echo_records) {
    Output().push_back(c);
  }
  const HexChecker::Step step = checker_.Feed(c);
  if (step == HexChecker::Step::kNone) {
    return;
  }
  // Every finished record, valid or not, moves the hold; the caller learns of it through
  // HoldUntil.
  if (options_.write_stall_ms > 0) {
    hold_until_ = now + std::chrono::milliseconds(options_.write_stall_ms);
  }
  if (step == HexChecker::Step::kEndRecord) {
    // The verdict goes out at once, but the image stays open for trailing bytes until
    // FinishUpload.
    EndUpload(now, true, nullptr);
    closing_ = true;
    closing_deadline_ = std::max(now, hold_until_) + kTrailWait;
  }
}

void ModemDevice::EndUpload(TimePoint now, bool end_record, const char* word) {
  const bool good = checker_.valid() && end_record;
  // A fault outranks a missing end record.
  upload_check_ = !checker_.valid() ? "bad-record" : end_record ? "good" : "no-end-record";
  if (!checker_.valid()) {
    Log("programming: %s", checker_.fault().c_str());
  }
  // What the boot loader wrote to its flash decides the state of the modem code.
  if (good) {
    // With no byte received nothing was written, so the code state stays as it was.
    code_ = CodeState::kGood;
  } else if (!image_.empty()) {
    code_ = CodeState::kCorrupt;
  }
  mode_ = Mode::kBoot;
  if (word != nullptr) {
    upload_verdict_ = word;
    return;
  }
  const char* text = nullptr;
  switch (options_.verdict) {
    case VerdictMode::kAuto:
      text = good ? kProgramOk : kRxTimeout;
      break;
    case VerdictMode::kSuccess:
      text = kProgramOk;
      break;
    case VerdictMode::kRxTimeout:
      text = kRxTimeout;
      break;
    case VerdictMode::kSilent:
      break;
  }
  if (text == nullptr) {
    upload_verdict_ = "silent";
    return;
  }
  // Compares addresses, not letters; this holds because text is only ever set from these two
  // arrays.
  upload_verdict_ = text == kProgramOk ? "success" : "rx-timeout";
  // "VERDICT" stands in for a command, so an answer_delays entry of that name, or "*", delays the
  // verdict.
  DelayAnswer("VERDICT", now);
  Answer(text);
  Prompt();
}

void ModemDevice::FinishUpload(TimePoint now) {
  closing_ = false;
  std::string line = "upload bytes=" + std::to_string(image_.size()) +
                     " records=" + std::to_string(checker_.records()) + " check=" + upload_check_ +
                     " verdict=" + upload_verdict_;
  if (images_ != nullptr && images_->enabled()) {
    std::string error;
    const std::string path = images_->Save(image_, &error);
    // An empty path means the save failed; the upload is still logged, with image=none.
    if (path.empty()) {
      Log("cannot save the image: %s", error.c_str());
      line += " image=none";
    } else {
      line += " image=" + path;
    }
  }
  Log("%s", line.c_str());
  if (transcript_ != nullptr) {
    transcript_->Line(now, line);
  }
  image_.clear();
}

void ModemDevice::Advance(TimePoint now, const std::function<bool()>& input_waiting) {
  // Released before the other steps, so that whatever they answer lands behind the held text.
  if (late_pending_ && now >= late_due_) {
    late_pending_ = false;
    out_ += late_;
    late_.clear();
  }
  if (mode_ == Mode::kResetting && now >= reset_end_) {
    mode_ = Mode::kCommand;
    line_.clear();
    Answer(kOk);
  }
  // Unread bytes may still belong to the image, so the close waits until they have been read.
  if (closing_ && now >= closing_deadline_ && !input_waiting()) {
    FinishUpload(now);
  }
  if (mode_ == Mode::kHex) {
    // Time spent holding the line is not idle time. With a 5000 ms time-out, a last byte at 0 and
    // a hold until 300, the upload ends at 5300.
    const TimePoint idle_since = std::max(last_rx_, hold_until_);
    if (now >= idle_since + std::chrono::milliseconds(options_.rx_timeout_ms)) {
      if (input_waiting()) {
        last_rx_ = now;  // text is there, the loader is only slow to take it
      } else {
        Log("programming: no text for %lld ms", static_cast<long long>(options_.rx_timeout_ms));
        // Must precede FinishUpload, which writes the check and verdict set here.
        EndUpload(now, false, nullptr);
        FinishUpload(now);
      }
    }
  }
}

ModemDevice::TimePoint ModemDevice::NextDeadline() const {
  TimePoint next = TimePoint::max();
  if (late_pending_) {
    next = late_due_;
  }
  if (mode_ == Mode::kResetting) {
    next = std::min(next, reset_end_);
  }
  if (closing_) {
    next = std::min(next, closing_deadline_);
  }
  if (mode_ == Mode::kHex) {
    // The same sum as in Advance; if the two differ, the caller wakes too early or too late.
    next = std::min(
        next, std::max(last_rx_, hold_until_) + std::chrono::milliseconds(options_.rx_timeout_ms));
  }
  return next;
}

void ModemDevice::Stop(TimePoint now, const char* word) {
  if (mode_ == Mode::kHex) {
    EndUpload(now, false, word);
    FinishUpload(now);
  } else if (closing_) {
    // The end record was already judged, so its verdict stands and word is not used.
    FinishUpload(now);
  }
}

}  // namespace zan::sim
