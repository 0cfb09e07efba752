#include "engine/run_outcome.h"

#include <array>
#include <map>

#include "payload/catalogue.h"
#include "payload/own_texts.h"

namespace zan {

namespace {

// Sequencer states the outcome reads: the start-up, the scan's report, FLASH! and the end.
constexpr int kStateStartUp = 0;
constexpr int kStateScanReport = 5;
constexpr int kStateFlash = 21;
constexpr int kStateFinal = 99;

std::size_t Slot(ImageKind kind) {
  return kind == ImageKind::kBoot ? 0 : 1;
}

// What the events of one scan (and the flash run after it) have shown so far.
struct Fold {
  const StartEvent* start = nullptr;
  std::map<int, RunOutcome::Probe> probes;
  bool scan_reported = false;
  bool flash_started = false;
  bool final_reached = false;
  EventTime flash_time = 0;
  EventTime last_time = 0;
  int flash_row = 0;
  std::optional<std::string> flash_device;
  bool flash_device_known = false;
  std::optional<CountryEvent> country;
  std::array<std::optional<ImageEvent>, 2> images;
  std::optional<ErrorEvent> error;
  bool error_in_flash = false;
  std::optional<InterruptEvent> interrupt;
  bool boot_loader = false;

  // Start Over: a new scan begins; the release stays.
  void NewScan() {
    const StartEvent* kept = start;
    *this = Fold();
    start = kept;
  }

  void NoteFlashPlace(const RunEvent& event) {
    if (flash_started && event.row != 0) {
      flash_row = event.row;
      if (event.has_device) {
        flash_device = event.device;
        flash_device_known = true;
      }
    }
  }

  void Take(const RunEvent& event) {
    if (interrupt || std::holds_alternative<VerdictEvent>(event.body) ||
        std::holds_alternative<BenchEvent>(event.body)) {
      return;  // nothing runs on after a signal; a verdict is what this makes, not what it reads
    }
    last_time = event.time;
    if (const auto* start_event = std::get_if<StartEvent>(&event.body)) {
      start = start_event;
    } else if (const auto* port = std::get_if<PortEvent>(&event.body)) {
      if (event.row >= 1 && event.row <= 4) {
        probes[event.row] = {event.row,     event.has_device ? event.device : std::nullopt,
                             port->found,   port->selectable,
                             port->product, port->owner,
                             port->group};
      }
    } else if (const auto* state = std::get_if<StateEvent>(&event.body)) {
      if (state->state == kStateStartUp) {
        NewScan();
        last_time = event.time;
      } else if (state->state == kStateScanReport) {
        scan_reported = true;
      } else if (state->state == kStateFlash) {
        // FLASH!: a flash run begins; one before it on the same scan is over.
        flash_started = true;
        flash_time = event.time;
        final_reached = false;
        country.reset();
        images = {};
        error.reset();
      } else if (state->state == kStateFinal) {
        final_reached = true;
      }
      boot_loader = state->boot_loader;
      NoteFlashPlace(event);
    } else if (const auto* country_event = std::get_if<CountryEvent>(&event.body)) {
      country = *country_event;
      NoteFlashPlace(event);
    } else if (const auto* image = std::get_if<ImageEvent>(&event.body)) {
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
      image->uploaded = true;
      image->sent = progress->bytes;
      if (image->bytes == 0) {
        image->bytes = progress->total;
      }
      boot_loader = true;
    } else if (const auto* error_event = std::get_if<ErrorEvent>(&event.body)) {
      error = *error_event;
      error_in_flash = flash_started;
      boot_loader = error_event->boot_loader;
      NoteFlashPlace(event);
    } else if (const auto* interrupt_event = std::get_if<InterruptEvent>(&event.body)) {
      interrupt = *interrupt_event;
      NoteFlashPlace(event);
    }
  }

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
  Set(outcome, OutcomeKind::kFailed, reason, message, 1);
  outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextOfReason(reason);
}

void JudgeFlashRun(const Fold& fold, RunOutcome& outcome) {
  outcome.boot_loader = fold.boot_loader;
  const ImageEvent* last = nullptr;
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
  if (!fold.final_reached) {
    Failed(outcome, OutcomeReason::kClosed, OutcomeMessage::kEndedEarly);
    return;
  }
  if (last == nullptr) {
    const auto& boot = fold.images[0];
    const auto& main = fold.images[1];
    const bool main_refused = main && !main->needed;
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
    outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextStep::kNothing;
  }
}

void JudgeScan(const Fold& fold, RunOutcome& outcome) {
  int modems = 0;
  for (const auto& [row, probe] : fold.probes) {
    modems += probe.found == PortFound::kModem ? 1 : 0;
  }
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

std::string PortAndDevice(int row, const std::optional<std::string>& device) {
  return Say(OwnText::kPortAndDevice,
             {std::to_string(row), device ? *device : Say(OwnText::kNoDevice)});
}

bool IsBoot(std::optional<ImageKind> kind) {
  return kind == ImageKind::kBoot;
}

std::string ImageName(std::optional<ImageKind> kind) {
  return Say(IsBoot(kind) ? OwnText::kImageBoot : OwnText::kImageMain);
}

// One of two texts, the first for the boot image, the second for the main image.
OwnText ForImage(std::optional<ImageKind> kind, OwnText boot, OwnText main) {
  return IsBoot(kind) ? boot : main;
}

std::string Quoted(const std::optional<std::string>& text) {
  return "\"" + Win1252ToUtf8(text.value_or(std::string())) + "\"";
}

// Why a port found no modem, in a few words.
std::string ProbeWords(const RunOutcome::Probe& probe) {
  switch (probe.found) {
    case PortFound::kModem:
      return Say(OwnText::kProbeModem);
    case PortFound::kOtherProduct:
      return Say(OwnText::kProbeOtherProduct, {Quoted(probe.product)});
    case PortFound::kBootLoader:
      return Say(OwnText::kProbeBootLoader);
    case PortFound::kNothing:
      return Say(OwnText::kProbeNothing);
    case PortFound::kBusy:
      return Say(OwnText::kProbeBusy);
    case PortFound::kPermission: {
      std::string text = Say(OwnText::kProbePermission);
      if (probe.owner || probe.group) {
        text +=
            Say(OwnText::kProbeOwnerGroup, {probe.owner.value_or("?"), probe.group.value_or("?")});
      }
      return text;
    }
    case PortFound::kNoDevice:
      return Say(OwnText::kProbeNoSuchDevice);
    case PortFound::kNotSerial:
      return Say(OwnText::kProbeNotSerial);
  }
  return std::string();
}

std::string StartAnswerWords(const ImageEvent* image) {
  if (image == nullptr || !image->start_answer) {
    return Say(OwnText::kBootLoaderNoAnswer);
  }
  return Say(OwnText::kBootLoaderAnswered, {Quoted(image->start_answer)});
}

const ImageEvent* ImageOf(const RunOutcome& outcome) {
  for (const ImageEvent& image : outcome.images) {
    if (outcome.image && image.kind == *outcome.image) {
      return &image;
    }
  }
  return nullptr;
}

std::string NothingProgrammed(const RunOutcome& outcome) {
  for (const ImageEvent& image : outcome.images) {
    if (image.uploaded) {
      return std::string();
    }
  }
  return Say(OwnText::kNothingProgrammed);
}

std::string SignalName(int signal) {
  switch (signal) {
    case 1:
      return "SIGHUP";
    case 2:
      return "SIGINT";
    case 15:
      return "SIGTERM";
    default:
      return Say(OwnText::kSomeSignal);
  }
}

}  // namespace

RunOutcome DeriveOutcome(const std::vector<RunEvent>& events) {
  Fold fold;
  for (const RunEvent& event : events) {
    fold.Take(event);
  }
  RunOutcome outcome;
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
    outcome.device = fold.flash_device_known      ? fold.flash_device
                     : probe != fold.probes.end() ? probe->second.device
                                                  : std::nullopt;
    outcome.seconds = static_cast<double>(fold.last_time - fold.flash_time) / 1000.0;
  }
  if (fold.interrupt) {
    outcome.signal = fold.interrupt->signal;
    outcome.boot_loader = fold.interrupt->in_flash && fold.interrupt->boot_loader;
    // Ended by the user rather than a signal, the run counts as a failed one.
    const bool by_signal = fold.interrupt->signal != 0;
    Set(outcome, OutcomeKind::kInterrupted,
        by_signal ? OutcomeReason::kSignal : OutcomeReason::kClosed, OutcomeMessage::kInterrupted,
        by_signal ? 128 + fold.interrupt->signal : 1);
    outcome.next = outcome.boot_loader ? NextStep::kRunAgain : NextStep::kNothing;
    if (!fold.interrupt->in_flash) {
      outcome.row = 0;
      outcome.device.reset();
    }
    return outcome;
  }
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
  const std::string where = Say(OwnText::kWhere, {PortAndDevice(outcome.row, outcome.device)});
  const bool has_row = outcome.row >= 1 && outcome.row <= 4;
  const ImageEvent* image = ImageOf(outcome);
  const std::optional<ImageKind> kind = outcome.image;
  switch (outcome.message) {
    case OutcomeMessage::kFlashed: {
      std::string images;
      for (const ImageEvent& each : outcome.images) {
        if (each.uploaded) {
          images += (images.empty() ? "" : Say(OwnText::kAnd)) +
                    Say(OwnText::kImageBytes, {ImageName(each.kind), std::to_string(each.bytes)});
        }
      }
      const std::string seconds =
          Say(OwnText::kSeconds,
              {Decimal(outcome.seconds < 0.0 ? 0.0 : outcome.seconds, TextLanguage())});
      return Say(OwnText::kFlashed, {where, images, seconds});
    }
    case OutcomeMessage::kNotNeeded:
      return Say(OwnText::kNotNeeded, {where});
    case OutcomeMessage::kImageNotTaken:
      return Say(OwnText::kImageNotTaken, {where});
    case OutcomeMessage::kNoBootLoader:
      return Say(OwnText::kNoBootLoader, {where, NothingProgrammed(outcome)});
    case OutcomeMessage::kNoHexProgramming:
      return Say(OwnText::kNoHexProgramming, {where, NothingProgrammed(outcome)});
    case OutcomeMessage::kUploadBroke:
      return Say(ForImage(kind, OwnText::kUploadBrokeBoot, OwnText::kUploadBrokeMain), {where});
    case OutcomeMessage::kUnplugged:
      return Say(ForImage(kind, OwnText::kUnpluggedBoot, OwnText::kUnpluggedMain), {where});
    case OutcomeMessage::kRxTimeout:
      return Say(ForImage(kind, OwnText::kRxTimeoutBoot, OwnText::kRxTimeoutMain),
                 {where, Quoted(image != nullptr ? image->answer : std::nullopt)});
    case OutcomeMessage::kNoVerdict:
      return Say(ForImage(kind, OwnText::kNoVerdictBoot, OwnText::kNoVerdictMain), {where});
    case OutcomeMessage::kCodeNotStarted:
      return Say(ForImage(kind, OwnText::kCodeNotStartedBoot, OwnText::kCodeNotStartedMain),
                 {where, StartAnswerWords(image)});
    case OutcomeMessage::kFlashError: {
      // A port error names the port itself: say it once.
      std::string error = outcome.error;
      if (error.compare(0, where.size(), where) == 0) {
        error.erase(0, where.size());
      }
      const bool broke_off = image != nullptr && (image->failure == ImageFailure::kPortFailed ||
                                                  image->failure == ImageFailure::kUnplugged);
      const OwnText text =
          broke_off ? ForImage(kind, OwnText::kFlashErrorUploadBoot, OwnText::kFlashErrorUploadMain)
                    : OwnText::kFlashError;
      return Say(text, {where, error, NothingProgrammed(outcome)});
    }
    case OutcomeMessage::kIncompatible:
      return Say(OwnText::kIncompatible, {where});
    case OutcomeMessage::kInterrupted:
      return (outcome.signal != 0
                  ? Say(OwnText::kInterruptedBy,
                        {has_row ? where : std::string(), SignalName(outcome.signal)})
                  : Say(OwnText::kInterruptedClosed, {has_row ? where : std::string()})) +
             Say(outcome.boot_loader ? OwnText::kLeftInBootLoader : OwnText::kNotLeftInBootLoader);
    case OutcomeMessage::kNoModem: {
      if (outcome.probes.empty()) {
        return Say(OwnText::kNoModemFound);
      }
      std::string list;
      for (std::size_t i = 0; i < outcome.probes.size(); ++i) {
        const RunOutcome::Probe& probe = outcome.probes[i];
        std::string entry = PortAndDevice(probe.row, probe.device);
        if (probe.device) {
          entry = Say(OwnText::kWhere, {entry}) + ProbeWords(probe);
        }
        list += (i == 0 ? "" : ", ") + entry;
      }
      return Say(OwnText::kNoModemFoundOn, {list});
    }
    case OutcomeMessage::kFound: {
      std::string found;
      int modems = 0;
      int selected = 0;
      for (const RunOutcome::Probe& probe : outcome.probes) {
        if (probe.found == PortFound::kModem) {
          ++modems;
        }
        if (probe.selectable) {
          found += (found.empty() ? "" : ", ") + PortAndDevice(probe.row, probe.device);
          selected = probe.row;
        }
      }
      std::string text = Say(modems == 1 ? OwnText::kModemFoundOn : OwnText::kModemsFoundOn,
                             {Win1252ToUtf8(outcome.product_word), found});
      if (modems > 1 && selected != 0) {
        text += Say(OwnText::kComSelected, {std::to_string(selected)});
      }
      return text + Say(OwnText::kFlashItWithOption);
    }
    case OutcomeMessage::kStoppedBefore:
      return Say(OwnText::kStoppedBefore, {outcome.error});
    case OutcomeMessage::kNotSelectable:
      return outcome.error.empty() ? Say(OwnText::kAskedPortNotSelectable) : outcome.error;
    case OutcomeMessage::kEndedEarly:
      return Say(OwnText::kEndedEarly,
                 {has_row ? where : std::string(),
                  outcome.boot_loader ? Say(OwnText::kMayBeInBootLoader) : std::string()});
  }
  return std::string();
}

std::optional<std::string> NextText(const RunOutcome& outcome) {
  switch (outcome.next) {
    case NextStep::kNothing:
      return std::nullopt;
    case NextStep::kRunAgain:
      return Say(OwnText::kNextRunAgain);
    case NextStep::kFreePort:
      return Say(OwnText::kNextFreePort);
    case NextStep::kAskPermission:
      return Say(OwnText::kNextAskPermission);
    case NextStep::kOtherRelease:
      return Say(OwnText::kNextOtherRelease);
    case NextStep::kCheckCable:
      return Say(OwnText::kNextCheckCable);
    case NextStep::kFlash:
      return Say(OwnText::kNextFlash);
    case NextStep::kSeeLog:
      return Say(OwnText::kNextSeeLog);
  }
  return std::nullopt;
}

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
