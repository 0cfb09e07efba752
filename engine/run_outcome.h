// The one outcome of a run, derived from its events in one place. Every front end renders this
// value (the terminal's closing line and exit status, the run log, the bench's table, the
// verdict object of --json); none of them rebuilds it from text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"

namespace zan {

// The sentence that tells the outcome, before it is rendered.
enum class OutcomeMessage : std::uint8_t {
  kFlashed,           // every image programmed, the modem code started
  kNotNeeded,         // the boot loader said the main image is not needed
  kImageNotTaken,     // the firmware image could not be taken from the release
  kNoBootLoader,      // no "Boot>" prompt
  kNoHexProgramming,  // no "Prog HEX" answer
  kUploadBroke,       // the port failed or stalled during an upload
  kUnplugged,         // the device went away during an upload
  kRxTimeout,         // the boot loader answered "No RX data timeout"
  kNoVerdict,         // the boot loader gave no verdict
  kCodeNotStarted,    // the modem code did not start after an image
  kFlashError,        // an error stopped a step of the flash run
  kIncompatible,      // the modem belongs to none of the release's countries
  kInterrupted,       // a signal stopped the run
  kNoModem,           // the scan found no modem
  kFound,             // a scan without a flash run found a modem
  kStoppedBefore,     // an error stopped the run before it began
  kNotSelectable,     // the port asked for has no modem that can be flashed
  kEndedEarly,        // the run's events end before its end
};

// What the user should do next.
enum class NextStep : std::uint8_t {
  kNothing,
  kRunAgain,       // the modem sits in its boot loader: run the flash again
  kFreePort,       // close the program that holds the port
  kAskPermission,  // join the device's group, or ask its owner
  kOtherRelease,   // the modem is of another product or country: use its own release
  kCheckCable,     // check the cable and the modem's power, then run again
  kFlash,          // without --flash: run again with --flash
  kSeeLog,         // see the event log
};

struct RunOutcome {
  OutcomeKind outcome = OutcomeKind::kError;
  OutcomeReason reason = OutcomeReason::kNone;
  OutcomeMessage message = OutcomeMessage::kEndedEarly;
  int row = 0;                        // the row the verdict is about, 0 when none
  std::optional<std::string> device;  // its device
  std::vector<ImageEvent> images;     // each image's fate, boot before main
  bool boot_loader = false;           // the modem was left in its boot loader
  NextStep next = NextStep::kNothing;
  int exit_status = 4;

  // What the sentence names: the image it is about, the error's text (UTF-8), the signal, the
  // time of the flash run, the other product's answer (Windows-1252), and each port's probe for the
  // scan's sentences.
  std::optional<ImageKind> image;
  std::string error;
  int signal = 0;
  double seconds = 0.0;
  std::optional<std::string> product;
  std::string product_word;  // the release's product word (Windows-1252)
  struct Probe {
    int row = 0;
    std::optional<std::string> device;
    PortFound found = PortFound::kNothing;
    bool selectable = false;
    std::optional<std::string> product;
    std::optional<std::string> owner;  // with kPermission
    std::optional<std::string> group;
  };
  std::vector<Probe> probes;
};

// The outcome of a run from its events, in the order they came. Total: any sequence, empty or
// cut anywhere, gives exactly one outcome. Verdict and bench events are its output and are not
// read. A run whose events end before its final step, without an interrupt, is judged as one
// that ended there (kEndedEarly, reason kClosed).
RunOutcome DeriveOutcome(const std::vector<RunEvent>& events);

// The closing line (one line, UTF-8, without the program's name) and the next step's sentence
// (none for kNothing).
std::string OutcomeText(const RunOutcome& outcome);
std::optional<std::string> NextText(const RunOutcome& outcome);

// The verdict object of the stream.
VerdictEvent VerdictOf(const RunOutcome& outcome);

}  // namespace zan
