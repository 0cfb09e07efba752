/*
 * Turns the recorded events of a run into one judged outcome, and that outcome into the sentences
 * and exit status a user sees. DeriveOutcome plays the events in order into a Fold, which keeps
 * only what the latest scan and the latest flash run on it have shown, and then lets the first
 * matching ending decide: interruption, wrong country, flash run, error before it, scan. The
 * wording is a separate step that reads nothing but the finished RunOutcome, so VerdictOf can be
 * applied to it at any later time. Nothing is kept between calls, so the same events give the same
 * verdict again, even once a verdict event has been added to them.
 */
#include "engine/run_outcome.h"

#include <array>
#include <cstdio>
#include <map>

#include "payload/catalogue.h"

namespace zan {

namespace {

// Sequencer states the outcome reads: the start-up, the scan's report, FLASH! and the end.
constexpr int kStateStartUp = 0;
// A state with any other number still passes through Take, where it updates the boot loader flag
// and the flash place.
constexpr int kStateScanReport = 5;
constexpr int kStateFlash = 21;
constexpr int kStateFinal = 99;

// Boot comes before main here, and JudgeFlashRun relies on it: it reads slots 0 and 1 by number
// and takes the last uploaded slot as the image that decides.
std::size_t Slot(ImageKind kind) {
  return kind == ImageKind::kBoot ? 0 : 1;
}

// What the events of one scan (and the flash run after it) have shown so far.
struct Fold {
  // Points into the event vector given to DeriveOutcome, so a Fold must not outlive that vector.
  const StartEvent* start = nullptr;
  // Keyed by COM row, so a second report on a row replaces the first and the probes come out in
  // row order.
  std::map<int, RunOutcome::Probe> probes;
  bool scan_reported = false;
  bool flash_started = false;
  bool final_reached = false;
  EventTime flash_time = 0;
  EventTime last_time = 0;
  // 0 until an event of the flash run names a row.
  int flash_row = 0;
  std::optional<std::string> flash_device;
  // Tells "the flash run said there is no device" from "the flash run said nothing about a
  // device"; only in the second case does DeriveOutcome fall back on the device the scan saw.
  bool flash_device_known = false;
  std::optional<CountryEvent> country;
  std::array<std::optional<ImageEvent>, 2> images;
  std::optional<ErrorEvent> error;
  bool error_in_flash = false;
  std::optional<InterruptEvent> interrupt;
  // What the latest state, image, progress or error event said, not a sum over them: a later event
  // that says false clears it.
  bool boot_loader = false;

  // Start Over: a new scan begins; the release stays.
  void NewScan() {
    // The assignment below wipes the whole Fold, this pointer included, so it has to be saved
    // first.
    const StartEvent* kept = start;
    *this = Fold();
    start = kept;
  }

  // Remembers where the flash run takes place. Events before FLASH! and events with row 0 change
  // nothing, and a row without device information leaves the device known so far.
  void NoteFlashPlace(const RunEvent& event) {
    if (flash_started && event.row != 0) {
      flash_row = event.row;
      if (event.has_device) {
        flash_device = event.device;
        flash_device_known = true;
      }
    }
  }

  // The early return stands before last_time is set, so a verdict or bench event does not lengthen
  // the flash time. The interrupt event itself still counts, as `interrupt` is set only while it
  // is being taken; everything after it is ignored, even a new start-up state.
  void Take(const RunEvent& event) {
    if (interrupt || std::holds_alternative<VerdictEvent>(event.body) ||
        std::holds_alternative<BenchEvent>(event.body)) {
      return;  // nothing runs on after a signal; a verdict is what this makes, not what it reads
    }
    last_time = event.time;
    if (const auto* start_event = std::get_if<StartEvent>(&event.body)) {
      start = start_event;
    } else if (const auto* port = std::get_if<PortEvent>(&event.body)) {
      // A row outside 1 to 4 is dropped, which also means that looking up row 0 in the probes
      // never finds anything.
      if (event.row >= 1 && event.row <= 4) {
        // The values are given by position, so their order has to follow the order of the fields
        // in RunOutcome::Probe.
        probes[event.row] = {event.row,     event.has_device ? event.device : std::nullopt,
                             port->found,   port->selectable,
                             port->product, port->owner,
                             port->group};
      }
    } else if (const auto* state = std::get_if<StateEvent>(&event.body)) {
      if (state->state == kStateStartUp) {
        NewScan();
        // NewScan has just set last_time back to 0 along with everything else, so this event's
        // time is put in again.
        last_time = event.time;
      } else if (state->state == kStateScanReport) {
        scan_reported = true;
      } else if (state->state == kStateFlash) {
        // FLASH!: a flash run begins; one before it on the same scan is over.
        flash_started = true;
        // Start of the span that becomes the outcome's seconds. The resets below keep an image, a
        // country or an error from before this FLASH! from deciding the new run; the probes stay,
        // since the scan they come from is still the current one.
        flash_time = event.time;
        final_reached = false;
        country.reset();
        images = {};
        error.reset();
      } else if (state->state == kStateFinal) {
        final_reached = true;
      }
      boot_loader = state->boot_loader;
      // Comes after flash_started is set, so the FLASH! event can itself name the row and device.
      NoteFlashPlace(event);
    } else if (const auto* country_event = std::get_if<CountryEvent>(&event.body)) {
      country = *country_event;
      NoteFlashPlace(event);
    } else if (const auto* image = std::get_if<ImageEvent>(&event.body)) {
      // Replaces the slot whole, so what progress events had filled in for this image gives way to
      // the full report.
      images[Slot(image->kind)] = *image;
      boot_loader = image->boot_loader;
      NoteFlashPlace(event);
    } else if (const auto* progress = std::get_if<ProgressEvent>(&event.body)) {
      // An upload under way: the image has begun, whether or not its end is told.
      std::optional<ImageEvent>& image = images[Slot(progress->image)];
      if (!image) {
        image = ImageEvent{};
        image->kind = progress->image;
      }
      // With an empty slot, a progress event of 4096 out of 100000 bytes gives an uploaded image
      // with 4096 sent and a size of 100000. A size that is already there is kept, while `sent`
      // follows each progress event.
      image->uploaded = true;
      image->sent = progress->bytes;
      if (image->bytes == 0) {
        image->bytes = progress->total;
      }
      // An upload runs only while the boot loader is listening, so a stream that breaks off here
      // leads to the advice to run the flash again.
      boot_loader = true;
    } else if (const auto* error_event = std::get_if<ErrorEvent>(&event.body)) {
      // A later error replaces an earlier one. Whether FLASH! had been seen is noted at the same
      // moment.
      error = *error_event;
      error_in_flash = flash_started;
      boot_loader = error_event->boot_loader;
      NoteFlashPlace(event);
    } else if (const auto* interrupt_event = std::get_if<InterruptEvent>(&event.body)) {
      interrupt = *interrupt_event;
      NoteFlashPlace(event);
    }
  }

  // Whether the release holds a main image of more than 0 bytes. Without a start event the answer
  // is true, so that a refused boot image alone is then not taken for "no update needed".
  bool MainInRelease() const {
    if (start == nullptr) {
      return true;
    }
    for (const StartEvent::Image& image : start->images) {
      if (image.kind == ImageKind::kMain && image.bytes > 0) {
        return true;
      }
    }
    return false;
  }
};

// kNone stands both for a modem that was found and, through the last return, for a value outside
// the enumerators.
OutcomeReason ReasonOfFound(PortFound found) {
  switch (found) {
    case PortFound::kModem:
      return OutcomeReason::kNone;
    case PortFound::kOtherProduct:
      return OutcomeReason::kOtherProduct;
    case PortFound::kBootLoader:
      return OutcomeReason::kBootLoaderSaid;
    case PortFound::kNothing:
      return OutcomeReason::kNothingAnswered;
    case PortFound::kBusy:
      return OutcomeReason::kBusy;
    case PortFound::kPermission:
      return OutcomeReason::kPermission;
    case PortFound::kNoDevice:
      return OutcomeReason::kNoDevice;
    case PortFound::kNotSerial:
      return OutcomeReason::kNotSerial;
  }
  return OutcomeReason::kNone;
}

// The kinds that end in kNone say nothing about the port; JudgeFlashRun then looks at how the last
// upload failed for a better reason.
OutcomeReason ReasonOfError(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kPortFailed:
      return OutcomeReason::kPortFailed;
    case ErrorKind::kUnplugged:
      return OutcomeReason::kUnplugged;
    case ErrorKind::kBusy:
      return OutcomeReason::kBusy;
    case ErrorKind::kPermission:
      return OutcomeReason::kPermission;
    case ErrorKind::kFile:
    case ErrorKind::kNotSelectable:
    case ErrorKind::kOther:
      break;
  }
  return OutcomeReason::kNone;
}

// Advice drawn from the reason alone. For a flash run, Failed asks for it only when the modem is
// not left in its boot loader.
NextStep NextOfReason(OutcomeReason reason) {
  switch (reason) {
    case OutcomeReason::kBusy:
      return NextStep::kFreePort;
    case OutcomeReason::kPermission:
      return NextStep::kAskPermission;
    case OutcomeReason::kOtherProduct:
    case OutcomeReason::kCountry:
      return NextStep::kOtherRelease;
    case OutcomeReason::kPortFailed:
    case OutcomeReason::kUnplugged:
    case OutcomeReason::kNothingAnswered:
    case OutcomeReason::kNoDevice:
    case OutcomeReason::kNotSerial:
      return NextStep::kCheckCable;
    case OutcomeReason::kBootLoaderSaid:
    case OutcomeReason::kClosed:
    case OutcomeReason::kSignal:
    case OutcomeReason::kNone:
      break;
  }
  return NextStep::kSeeLog;
}

// Leaves `next` untouched, so each caller sets it as well. The exit statuses passed in are 0 for
// flashed or found, 1 for failed, 2 for no modem, 3 for the wrong country, 4 for an error before
// the run, 5 for not needed, and 128 plus the number for a signal.
void Set(RunOutcome& outcome, OutcomeKind kind, OutcomeReason reason, OutcomeMessage message,
         int exit_status) {
  outcome.outcome = kind;
  outcome.reason = reason;
  outcome.message = message;
  outcome.exit_status = exit_status;
}

// A flash run that did not end in success: the modem left in its boot loader needs the run
// again above all; otherwise the reason says what to look at.
void Failed(RunOutcome& outcome, OutcomeReason reason, OutcomeMessage message) {
  // outcome.boot_loader must already be filled in when this is called, because the choice of the
  // next step depends on it.
  Set(outcome, OutcomeKind::kFailed, reason, message, 1);
  outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextOfReason(reason);
}

// The checks go from the most specific cause to the least: an error event, a step before the
// upload that failed, a missing final state, no upload at all, and only then the fate of the last
// upload. Moving a later check up would hide the cause behind a vaguer message.
void JudgeFlashRun(const Fold& fold, RunOutcome& outcome) {
  outcome.boot_loader = fold.boot_loader;
  const ImageEvent* last = nullptr;
  // The slots run boot, then main, so with both uploaded `last` is the main image; it stays null
  // when nothing was uploaded.
  for (const auto& image : fold.images) {
    if (image && image->uploaded) {
      last = &*image;
    }
  }
  if (last != nullptr) {
    outcome.image = last->kind;
  }
  if (fold.error && fold.error_in_flash) {
    outcome.error = fold.error->text;
    // An error of kind kOther after an upload that failed with kUnplugged becomes reason
    // kUnplugged, so the user is told to check the cable rather than to read the log, unless the
    // boot loader flag asks for another run.
    OutcomeReason reason = ReasonOfError(fold.error->kind);
    if (reason == OutcomeReason::kNone && last != nullptr &&
        last->failure == ImageFailure::kUnplugged) {
      reason = OutcomeReason::kUnplugged;
    } else if (reason == OutcomeReason::kNone && last != nullptr &&
               last->failure == ImageFailure::kPortFailed) {
      reason = OutcomeReason::kPortFailed;
    }
    Failed(outcome, reason, OutcomeMessage::kFlashError);
    return;
  }
  for (const auto& image : fold.images) {
    if (!image) {
      continue;
    }
    // The image that failed here need not be the last one uploaded: the boot image may be through
    // when the main image fails at this step, so outcome.image is set anew.
    if (image->failure == ImageFailure::kBootLoader) {
      outcome.image = image->kind;
      Failed(outcome, OutcomeReason::kNothingAnswered, OutcomeMessage::kNoBootLoader);
      return;
    }
    if (image->failure == ImageFailure::kHexProgramming) {
      outcome.image = image->kind;
      Failed(outcome, OutcomeReason::kBootLoaderSaid, OutcomeMessage::kNoHexProgramming);
      return;
    }
  }
  // Without the final state the run counts as failed, with exit status 1, even if the image events
  // so far report an image programmed and started.
  if (!fold.final_reached) {
    Failed(outcome, OutcomeReason::kClosed, OutcomeMessage::kEndedEarly);
    return;
  }
  if (last == nullptr) {
    const auto& boot = fold.images[0];
    const auto& main = fold.images[1];
    const bool main_refused = main && !main->needed;
    // A refused boot image settles the matter only in a release without a main image. If the
    // release has one, the boot image was not needed and no main image event came, the result is
    // kImageNotTaken with exit status 1, not kNotNeeded with 5.
    const bool boot_refused = !fold.MainInRelease() && boot && !boot->needed;
    if (main_refused || boot_refused) {
      Set(outcome, OutcomeKind::kNotNeeded, OutcomeReason::kBootLoaderSaid,
          OutcomeMessage::kNotNeeded, 5);
      outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextStep::kNothing;
      return;
    }
    Failed(outcome, OutcomeReason::kNone, OutcomeMessage::kImageNotTaken);
    return;
  }
  // The order matters: a broken upload also leaves `programmed` false, so the port failures are
  // tested before the boot loader's answer. An unprogrammed image with an answer gives kRxTimeout
  // and one without gives kNoVerdict; success needs both `programmed` and `started`.
  if (last->failure == ImageFailure::kUnplugged) {
    Failed(outcome, OutcomeReason::kUnplugged, OutcomeMessage::kUnplugged);
  } else if (last->failure == ImageFailure::kPortFailed) {
    Failed(outcome, OutcomeReason::kPortFailed, OutcomeMessage::kUploadBroke);
  } else if (!last->programmed && last->answer) {
    Failed(outcome, OutcomeReason::kBootLoaderSaid, OutcomeMessage::kRxTimeout);
  } else if (!last->programmed) {
    Failed(outcome, OutcomeReason::kNothingAnswered, OutcomeMessage::kNoVerdict);
  } else if (!last->started) {
    Failed(outcome, OutcomeReason::kBootLoaderSaid, OutcomeMessage::kCodeNotStarted);
  } else {
    Set(outcome, OutcomeKind::kFlashed, OutcomeReason::kNone, OutcomeMessage::kFlashed, 0);
    // Even a successful flash asks for another run when the last event still put the modem in its
    // boot loader.
    outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextStep::kNothing;
  }
}

// Judges a stream without a flash run, an error or an interruption; DeriveOutcome has dealt with
// those before it calls this.
void JudgeScan(const Fold& fold, RunOutcome& outcome) {
  int modems = 0;
  for (const auto& [row, probe] : fold.probes) {
    modems += probe.found == PortFound::kModem ? 1 : 0;
  }
  // A scan that never reported is a failure even if some rows have already shown a modem, since
  // the other rows may not have been probed yet.
  if (!fold.scan_reported) {
    Set(outcome, OutcomeKind::kFailed, OutcomeReason::kClosed, OutcomeMessage::kEndedEarly, 1);
    outcome.next = NextStep::kSeeLog;
    return;
  }
  if (modems == 0) {
    // The reason is that of the one device probed; with several, each row tells its own.
    const RunOutcome::Probe* only = nullptr;
    int with_device = 0;
    for (const auto& [row, probe] : fold.probes) {
      if (probe.device) {
        only = &probe;
        ++with_device;
      }
    }
    // `only` is read just when exactly one row has a device, so it is not null here. If COM2 alone
    // has a device and it is busy, the outcome is row 2, reason kBusy, next step kFreePort and
    // exit status 2. With two devices the reason is kNone, which leads to kSeeLog; with none the
    // cable is to be checked.
    const OutcomeReason reason =
        with_device == 1 ? ReasonOfFound(only->found) : OutcomeReason::kNone;
    if (with_device == 1) {
      outcome.row = only->row;
      outcome.device = only->device;
      outcome.product = only->product;
    }
    Set(outcome, OutcomeKind::kNoModem, reason, OutcomeMessage::kNoModem, 2);
    outcome.next = with_device == 0 ? NextStep::kCheckCable : NextOfReason(reason);
    return;
  }
  const bool flash_asked = fold.start != nullptr && fold.start->flash;
  if (flash_asked) {
    // FLASH! is pressed as soon as the scan offers a modem; a stream that ends before it did not
    // get to its flash run.
    Set(outcome, OutcomeKind::kFailed, OutcomeReason::kClosed, OutcomeMessage::kEndedEarly, 1);
    outcome.next = NextStep::kSeeLog;
    return;
  }
  Set(outcome, OutcomeKind::kFound, OutcomeReason::kNone, OutcomeMessage::kFound, 0);
  outcome.next = NextStep::kFlash;
}

// An empty device is written out, as in "COM3 (no device)".
std::string PortAndDevice(int row, const std::optional<std::string>& device) {
  return "COM" + std::to_string(row) + " (" + (device ? *device : std::string("no device")) + ")";
}

// An empty optional compares unequal to kBoot, so an unknown image is called the main image.
const char* ImageName(std::optional<ImageKind> kind) {
  return kind == ImageKind::kBoot ? "boot image" : "main image";
}

std::string Bytes(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The text came from the modem as Windows-1252 and is converted for the UTF-8 message; a missing
// text gives an empty pair of quotes.
std::string Quoted(const std::optional<std::string>& text) {
  return "\"" + Win1252ToUtf8(text.value_or(std::string())) + "\"";
}

// Why a port found no modem, in a few words.
std::string ProbeWords(const RunOutcome::Probe& probe) {
  switch (probe.found) {
    case PortFound::kModem:
      return "a modem";
    case PortFound::kOtherProduct:
      return "a modem of another product answered " + Quoted(probe.product);
    case PortFound::kBootLoader:
      return "a boot loader answered, but did not start the modem code";
    case PortFound::kNothing:
      return "nothing answered";
    case PortFound::kBusy:
      return "busy: held by another program";
    case PortFound::kPermission: {
      std::string text = "no permission to open it";
      // The brackets appear if at least one of the two names is known, and the unknown one becomes
      // a question mark, as in "(owner root, group ?)".
      if (probe.owner || probe.group) {
        text +=
            " (owner " + probe.owner.value_or("?") + ", group " + probe.group.value_or("?") + ")";
      }
      return text;
    }
    case PortFound::kNoDevice:
      return "no such device";
    case PortFound::kNotSerial:
      return "not a serial device";
  }
  return std::string();
}

// A missing image report is worded like a missing answer, so callers may pass the null that
// ImageOf returns.
std::string StartAnswerWords(const ImageEvent* image) {
  if (image == nullptr || !image->start_answer) {
    return "the boot loader did not answer";
  }
  return "the boot loader answered " + Quoted(image->start_answer);
}

// The pointer leads into outcome.images and is good only while that outcome lives unchanged. It is
// null when no image was singled out or no report of that kind was kept.
const ImageEvent* ImageOf(const RunOutcome& outcome) {
  for (const ImageEvent& image : outcome.images) {
    if (outcome.image && image.kind == *outcome.image) {
      return &image;
    }
  }
  return nullptr;
}

// An ending for a failure message. It is empty as soon as one image was uploaded, even in part,
// because the claim could then be false.
std::string NothingProgrammed(const RunOutcome& outcome) {
  for (const ImageEvent& image : outcome.images) {
    if (image.uploaded) {
      return std::string();
    }
  }
  return "; nothing was programmed";
}

// The result follows "interrupted by " in the message, so an unlisted number still reads as a
// sentence. OutcomeText does not ask for a name when the signal is 0.
const char* SignalName(int signal) {
  switch (signal) {
    case 1:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 15:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

}  // namespace

// First copies over the facts every ending shares, then returns at the first ending that applies.
// An interruption outranks all the others, and a country that does not fit outranks an error in
// the same flash run.
RunOutcome DeriveOutcome(const std::vector<RunEvent>& events) {
  Fold fold;
  for (const RunEvent& event : events) {
    fold.Take(event);
  }
  RunOutcome outcome;
  // The images go in by slot, boot before main, whatever order their events came in; ImageOf and
  // the messages skip an image that has no report.
  for (const auto& image : fold.images) {
    if (image) {
      outcome.images.push_back(*image);
    }
  }
  for (const auto& [row, probe] : fold.probes) {
    outcome.probes.push_back(probe);
  }
  if (fold.start != nullptr) {
    outcome.product_word = fold.start->product;
  }
  if (fold.flash_started) {
    outcome.row = fold.flash_row;
    const auto probe = fold.probes.find(fold.flash_row);
    // The flash run's own word on the device wins, even when that word is "none"; next comes what
    // the scan saw on the row, and otherwise the device stays empty.
    outcome.device = fold.flash_device_known      ? fold.flash_device
                     : probe != fold.probes.end() ? probe->second.device
                                                  : std::nullopt;
    // Event times count in milliseconds: a FLASH! at 5000 and a last event at 17340 give 12.34
    // seconds.
    outcome.seconds = static_cast<double>(fold.last_time - fold.flash_time) / 1000.0;
  }
  if (fold.interrupt) {
    outcome.signal = fold.interrupt->signal;
    // An interruption outside the flash run is never reported as leaving the modem in its boot
    // loader.
    outcome.boot_loader = fold.interrupt->in_flash && fold.interrupt->boot_loader;
    // Ended by the user rather than a signal, the run counts as a failed one.
    const bool by_signal = fold.interrupt->signal != 0;
    // Signal 2 gives exit status 130, after the shell's custom of 128 plus the signal number; a
    // run ended without a signal gives 1.
    Set(outcome, OutcomeKind::kInterrupted,
        by_signal ? OutcomeReason::kSignal : OutcomeReason::kClosed, OutcomeMessage::kInterrupted,
        by_signal ? 128 + fold.interrupt->signal : 1);
    outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextStep::kNothing;
    if (!fold.interrupt->in_flash) {
      // An earlier flash run on the same scan may have left its place here. Row 0 makes
      // OutcomeText leave out the port, as this interruption did not strike at it.
      outcome.row = 0;
      outcome.device.reset();
    }
    return outcome;
  }
  // FLASH! clears the country, so during a flash run only an answer given in that run can end it
  // as incompatible.
  if (fold.country && !fold.country->fits) {
    outcome.boot_loader = false;
    Set(outcome, OutcomeKind::kIncompatible, OutcomeReason::kCountry, OutcomeMessage::kIncompatible,
        3);
    outcome.next = NextStep::kOtherRelease;
    return outcome;
  }
  if (fold.flash_started) {
    JudgeFlashRun(fold, outcome);
    return outcome;
  }
  // Reached only when no FLASH! was seen in this scan, so the error stopped the program before it
  // touched the modem's code.
  if (fold.error) {
    outcome.error = fold.error->text;
    const bool not_selectable = fold.error->kind == ErrorKind::kNotSelectable;
    if (not_selectable) {
      outcome.row = 0;
    }
    Set(outcome, OutcomeKind::kError, OutcomeReason::kNone,
        not_selectable ? OutcomeMessage::kNotSelectable : OutcomeMessage::kStoppedBefore, 4);
    outcome.next = NextStep::kSeeLog;
    return outcome;
  }
  JudgeScan(fold, outcome);
  return outcome;
}

std::string OutcomeText(const RunOutcome& outcome) {
  // Built for every message, even with row 0; the interrupted and ended-early messages use it only
  // when the row is 1 to 4.
  const std::string where = PortAndDevice(outcome.row, outcome.device) + ": ";
  const ImageEvent* image = ImageOf(outcome);
  const std::string what = ImageName(outcome.image);
  switch (outcome.message) {
    case OutcomeMessage::kFlashed: {
      std::string images;
      for (const ImageEvent& each : outcome.images) {
        if (each.uploaded) {
          images += (images.empty() ? "" : " and ") + std::string(ImageName(each.kind)) + " " +
                    Bytes(each.bytes);
        }
      }
      char seconds[32];
      // One decimal is kept, so 12.34 reads "12.3 s". A negative span, which event times running
      // backwards would give, is shown as 0.0.
      std::snprintf(seconds, sizeof seconds, "%.1f s",
                    outcome.seconds < 0.0 ? 0.0 : outcome.seconds);
      return where + "flashed " + images + " in " + seconds + "; the modem code started";
    }
    case OutcomeMessage::kNotNeeded:
      return where + "up to date: the modem needs no update; nothing was programmed";
    case OutcomeMessage::kImageNotTaken:
      return where +
             "flash failed: the firmware image could not be taken from the release (see the "
             "event log); nothing was programmed";
    case OutcomeMessage::kNoBootLoader:
      return where +
             "flash failed: the modem did not enter its boot loader (no \"Boot>\" prompt, or the "
             "port could not be opened)" +
             NothingProgrammed(outcome);
    case OutcomeMessage::kNoHexProgramming:
      return where +
             "flash failed: the boot loader did not switch to Intel HEX programming (no \"Prog "
             "HEX\" answer)" +
             NothingProgrammed(outcome);
    case OutcomeMessage::kUploadBroke:
      return where + "flash failed: the upload of the " + what +
             " did not complete (the port failed or stalled)";
    case OutcomeMessage::kUnplugged:
      return where + "flash failed: the upload of the " + what +
             " did not complete (the device went away)";
    case OutcomeMessage::kRxTimeout:
      return where + "flash failed: the boot loader answered " +
             Quoted(image != nullptr ? image->answer : std::nullopt) + " to the " + what;
    case OutcomeMessage::kNoVerdict:
      return where + "flash failed: the boot loader gave no verdict on the " + what;
    case OutcomeMessage::kCodeNotStarted:
      return where + "flash failed: the modem code did not start after the " + what + " (" +
             StartAnswerWords(image) + ")";
    case OutcomeMessage::kFlashError: {
      // A port error names the port itself: say it once.
      std::string error = outcome.error;
      // If the prefix is "COM2 (/dev/ttyS1): " and the error starts with just that text, the
      // prefix is cut from the error and stands once in the message. A shorter or different error
      // does not match and stays whole.
      if (error.compare(0, where.size(), where) == 0) {
        error.erase(0, where.size());
      }
      // Only an upload that broke off gets the extra words about the image; any other error is
      // told by its own text.
      const bool broke_off = image != nullptr && (image->failure == ImageFailure::kPortFailed ||
                                                  image->failure == ImageFailure::kUnplugged);
      return where + "flash failed: " +
             (broke_off ? "the upload of the " + what + " did not complete: " : std::string()) +
             error + NothingProgrammed(outcome);
    }
    case OutcomeMessage::kIncompatible:
      return where +
             "incompatible modem: it reports none of this release's countries; nothing was "
             "programmed";
    case OutcomeMessage::kInterrupted: {
      std::string text = outcome.row >= 1 && outcome.row <= 4 ? where : std::string();
      text += outcome.signal != 0 ? std::string("interrupted by ") + SignalName(outcome.signal)
                                  : std::string(
                                        "interrupted: the program was ended during the "
                                        "flash run");
      text += outcome.boot_loader ? "; the modem was left in its boot loader: run the flash "
                                    "again to give it its code"
                                  : "; the modem was not left in its boot loader";
      return text;
    }
    case OutcomeMessage::kNoModem: {
      std::string text = "no modem found on";
      for (std::size_t i = 0; i < outcome.probes.size(); ++i) {
        const RunOutcome::Probe& probe = outcome.probes[i];
        // Rows without a device get no explanation, so a message may read "no modem found on COM1
        // (/dev/ttyS0): nothing answered, COM2 (no device)".
        text += (i == 0 ? " " : ", ") + PortAndDevice(probe.row, probe.device);
        if (probe.device) {
          text += ": " + ProbeWords(probe);
        }
      }
      return text;
    }
    case OutcomeMessage::kFound: {
      std::string found;
      int modems = 0;
      int selected = 0;
      for (const RunOutcome::Probe& probe : outcome.probes) {
        // The count of modems sets singular or plural, while the list names the selectable rows.
        // The probes are in row order, so `selected` ends as the highest selectable row: with COM1
        // and COM3 both selectable, the text closes with COM3.
        if (probe.found == PortFound::kModem) {
          ++modems;
        }
        if (probe.selectable) {
          found += (found.empty() ? "" : ", ") + PortAndDevice(probe.row, probe.device);
          selected = probe.row;
        }
      }
      std::string text = Win1252ToUtf8(outcome.product_word) +
                         (modems == 1 ? " modem found on " : " modems found on ") + found;
      if (modems > 1 && selected != 0) {
        text += "; COM" + std::to_string(selected) + " is selected";
      }
      return text + "; nothing was programmed (--flash flashes it)";
    }
    case OutcomeMessage::kStoppedBefore:
      return "stopped before the run: " + outcome.error;
    case OutcomeMessage::kNotSelectable:
      // The error's own text is preferred; the fixed sentence covers an error that came without
      // one.
      return outcome.error.empty() ? "the port asked for has no modem that can be flashed; "
                                     "nothing was done"
                                   : outcome.error;
    case OutcomeMessage::kEndedEarly:
      return (outcome.row >= 1 && outcome.row <= 4 ? where : std::string()) +
             "the run ended before its end" +
             (outcome.boot_loader ? "; the modem may be left in its boot loader" : "");
  }
  return std::string();
}

// An empty result means there is nothing for the user to do, which differs from the advice to read
// the log.
std::optional<std::string> NextText(const RunOutcome& outcome) {
  switch (outcome.next) {
    case NextStep::kNothing:
      return std::nullopt;
    case NextStep::kRunAgain:
      return "Run the flash again: the modem waits in its boot loader for its code.";
    case NextStep::kFreePort:
      return "Close the program that holds the port, then run again.";
    case NextStep::kAskPermission:
      return "Join the device's group (or ask its owner for access), then run again.";
    case NextStep::kOtherRelease:
      return "Use the flash utility made for this modem.";
    case NextStep::kCheckCable:
      return "Check the cable and the modem's power, then run again.";
    case NextStep::kFlash:
      return "Run again with --flash to flash it.";
    case NextStep::kSeeLog:
      return "See the event log and the run log for what went wrong.";
  }
  return std::nullopt;
}

// Row, device, signal and seconds are not handed over as values of their own; they reach the
// verdict only as far as OutcomeText puts them into the message.
VerdictEvent VerdictOf(const RunOutcome& outcome) {
  VerdictEvent verdict;
  verdict.outcome = outcome.outcome;
  verdict.reason = outcome.reason;
  verdict.message = OutcomeText(outcome);
  verdict.images = outcome.images;
  verdict.boot_loader = outcome.boot_loader;
  verdict.next = NextText(outcome);
  verdict.exit_status = outcome.exit_status;
  return verdict;
}

}  // namespace zan
