// The one outcome of a run, from its events: each way a run ends, a run cut anywhere, and any
// sequence at all giving exactly one consistent verdict.
#include "engine/run_outcome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "tests/engine/run_script.h"

namespace zan {
namespace {

using testing_events::RunScript;

// Feeds scripted event lists to DeriveOutcome and checks the verdict it draws from them: outcome,
// reason, exit status, boot loader flag and closing line. The helpers build runs that share a
// beginning and differ in how they end, and a table pairs such runs with what is expected of them.
// The table serves twice: one test checks it row by row, and the last test changes its runs at
// random and judges the results by rules that hold for whatever sequence comes out. DeriveOutcome
// gets nothing but the events, so a run is fully described by its script.
ImageEvent Main(std::int64_t bytes) {
  return RunScript::Programmed(ImageKind::kMain, bytes);
}

// A flash run on COM1 whose main image came to `image`, then the reset and the end.
RunScript FlashRunEndingWith(const ImageEvent& image, bool boot_loader_after) {
  RunScript run;
  run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Upload(ImageKind::kMain, image.bytes);
  // The boot loader flag is true in state 70, before the image event, and takes the caller's value
  // in the two states after it, so the end of the run agrees with how the image came out.
  run.State(70, true, 1).Image(image);
  return run.State(90, boot_loader_after, 1).State(99, boot_loader_after, 1);
}

// A scan of one device only, on COM1, that found `found` there.
RunScript ScanOfOneDevice(PortFound found, std::optional<std::string> product = std::nullopt) {
  RunScript run;
  run.Start(true).State(0).State(1).Port(1, found, std::move(product));
  for (int n = 2; n <= 4; ++n) {
    // The last argument takes the device away, which is why the closing line can say "COM2 (no
    // device)" for these rows.
    run.State(n).Port(n, PortFound::kNoDevice, std::nullopt, std::nullopt);
  }
  return run.State(5).State(99);
}

// The run is held as a function, so each use builds a fresh event list, and a row can change
// single fields before it returns the list.
struct Case {
  const char* what;
  std::function<RunScript()> run;
  OutcomeKind outcome;
  OutcomeReason reason;
  int exit_status;
  bool boot_loader;
  std::string message;  // a part of the closing line
};

// The last test starts from these runs as well and expects to see eight kinds of outcome. Some
// kinds, such as kIncompatible and kError, have one row only, so removing that row may make the
// last test fail too.
const Case kCases[] = {
    {"flashed", [] { return RunScript::Flashed(); }, OutcomeKind::kFlashed, OutcomeReason::kNone, 0,
     false, "COM1 (/dev/ttyUSB0): flashed main image 1000 bytes in 1.3 s; the modem code started"},
    {"the boot loader's rx-timeout",
     [] {
       // Begins with a successful image and takes back what success had set; what remains is the
       // boot loader's answer, which the closing line quotes word for word.
       ImageEvent image = Main(1000);
       image.programmed = false;
       image.answer = "No RX data timeout";
       image.start_answer.reset();
       image.started = false;
       image.boot_loader = true;
       return FlashRunEndingWith(image, true);
     },
     OutcomeKind::kFailed, OutcomeReason::kBootLoaderSaid, 1, true,
     "flash failed: the boot loader answered \"No RX data timeout\" to the main image"},
    {"unplugged mid-upload",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Progress(ImageKind::kMain, 300, 1000);
       ImageEvent image;
       image.bytes = 1000;
       image.sent = 300;
       // Set although 300 of 1000 bytes went out; it is the failure field that makes this upload
       // an incomplete one.
       image.uploaded = true;
       image.failure = ImageFailure::kUnplugged;
       image.boot_loader = true;
       // The error text brings its own port name. The expected line has that name once, at its
       // front, and takes only "no such serial device" as the cause.
       run.Image(image).Error(ErrorKind::kUnplugged, "COM1 (/dev/ttyUSB0): no such serial device",
                              true);
       return run.State(99, true, 1);
     },
     OutcomeKind::kFailed, OutcomeReason::kUnplugged, 1, true,
     "COM1 (/dev/ttyUSB0): flash failed: the upload of the main image did not complete: no "
     "such serial device"},
    {"busy", [] { return ScanOfOneDevice(PortFound::kBusy); }, OutcomeKind::kNoModem,
     OutcomeReason::kBusy, 2, false,
     "no modem found on COM1 (/dev/ttyUSB0): busy: held by another program, COM2 (no device)"},
    {"no permission",
     [] {
       RunScript run = ScanOfOneDevice(PortFound::kPermission);
       // The events are the start, states 0 and 1, and then COM1's port, hence index 3. std::get
       // throws if another kind of event stands there, so the index has to follow the order in
       // ScanOfOneDevice.
       auto& port = std::get<PortEvent>(run.events[3].body);
       port.owner = "root";
       port.group = "dialout";
       return run;
     },
     OutcomeKind::kNoModem, OutcomeReason::kPermission, 2, false,
     "COM1 (/dev/ttyUSB0): no permission to open it (owner root, group dialout)"},
    {"a modem of another product",
     [] { return ScanOfOneDevice(PortFound::kOtherProduct, std::string("OTHER 33.6 \xE9")); },
     OutcomeKind::kNoModem, OutcomeReason::kOtherProduct, 2, false,
     "a modem of another product answered \"OTHER 33.6 \xC3\xA9\""},
    {"an incompatible country",
     [] {
       RunScript run;
       // The country event is the last one here: no state 99 follows it, and the run still counts
       // as ended rather than cut.
       run.Start(true).ScanWithModemOn(2).State(21, false, 2).Country(false, 2);
       return run;
     },
     OutcomeKind::kIncompatible, OutcomeReason::kCountry, 3, false,
     "COM2 (/dev/ttyUSB1): incompatible modem"},
    {"not needed",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).State(21, false, 1).Country(true).State(52, false, 1);
       run.State(54, false, 1).State(55, false, 1);
       ImageEvent image;
       image.bytes = 1000;
       // An image that is not needed, with no error after it, gives status 5, which tells this run
       // from a flashed one (0) and a failed one (1).
       image.needed = false;
       image.model = "ZAN56Kq3-MAIN";
       run.Image(image);
       return run.State(99, false, 1);
     },
     OutcomeKind::kNotNeeded, OutcomeReason::kBootLoaderSaid, 5, false,
     "up to date: the modem needs no update; nothing was programmed"},
    {"SIGINT during the upload",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Progress(ImageKind::kMain, 400, 1000);
       // SIGINT is signal 2, so the status is 128 + 2 = 130. The interrupt ends the run by itself,
       // without a state 99.
       return run.Interrupt(SIGINT, true, true);
     },
     OutcomeKind::kInterrupted, OutcomeReason::kSignal, 130, true,
     "COM1 (/dev/ttyUSB0): interrupted by SIGINT; the modem was left in its boot loader"},
    {"the window ended during the upload",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Progress(ImageKind::kMain, 400, 1000);
       // Signal 0 means that no signal ended the run: the reason becomes kClosed and the status 1
       // instead of 128 plus a number.
       return run.Interrupt(0, true, true);
     },
     OutcomeKind::kInterrupted, OutcomeReason::kClosed, 1, true,
     "COM1 (/dev/ttyUSB0): interrupted: the program was ended during the flash run; the modem "
     "was left in its boot loader"},
    {"SIGTERM in the scan",
     [] {
       RunScript run;
       run.Start(true).State(0).State(1);
       // SIGTERM is signal 15, which gives 128 + 15 = 143. With both flags false the expected line
       // names no port and says the modem was not left in its boot loader.
       return run.Interrupt(SIGTERM, false, false);
     },
     OutcomeKind::kInterrupted, OutcomeReason::kSignal, 143, false,
     "interrupted by SIGTERM; the modem was not left in its boot loader"},
    {"no modem anywhere",
     [] {
       RunScript run;
       run.Start(true).State(0);
       for (int n = 1; n <= 4; ++n) {
         // Four ports that are there but silent leave the reason at kNone; the outcome and status
         // are those of the busy row, which does give a reason.
         run.State(n).Port(n, PortFound::kNothing);
       }
       return run.State(5).State(99);
     },
     OutcomeKind::kNoModem, OutcomeReason::kNone, 2, false,
     "no modem found on COM1 (/dev/ttyUSB0): nothing answered, COM2 (/dev/ttyUSB1): nothing "
     "answered"},
    {"the modem vanished after the boot loader's ATI0 answer",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).State(21, false, 1).Country(true).State(52, false, 1);
       run.State(54, false, 1).State(55, false, 1);
       ImageEvent image;
       image.bytes = 1000;
       // As in the "not needed" row, but an error follows the image. The error wins: the run has
       // failed with status 1, not 5.
       image.needed = false;
       image.boot_loader = true;
       run.Image(image).Error(ErrorKind::kPortFailed,
                              "COM1 (/dev/ttyUSB0): the device went away or failed", true);
       return run.State(99, true, 1);
     },
     OutcomeKind::kFailed, OutcomeReason::kPortFailed, 1, true,
     "COM1 (/dev/ttyUSB0): flash failed: the device went away or failed; nothing was "
     "programmed"},
    {"no Boot> prompt",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1).State(21, false, 1).Country(true).State(55, false, 1);
       ImageEvent image;
       // The failure comes before an upload, so the boot loader flag stays false and the reason is
       // that nothing answered.
       image.failure = ImageFailure::kBootLoader;
       return run.Image(image).State(99, false, 1);
     },
     OutcomeKind::kFailed, OutcomeReason::kNothingAnswered, 1, false,
     "did not enter its boot loader"},
    {"a modem code that did not start",
     [] {
       ImageEvent image = Main(1000);
       // The image stays marked as programmed, yet the run has failed: a flash run succeeds only
       // if the modem code also starts.
       image.start_answer = "Corrupt";
       image.started = false;
       image.boot_loader = true;
       return FlashRunEndingWith(image, true);
     },
     OutcomeKind::kFailed, OutcomeReason::kBootLoaderSaid, 1, true,
     "the modem code did not start after the main image (the boot loader answered "
     "\"Corrupt\")"},
    {"a scan without --flash",
     [] {
       RunScript run;
       // Start(false) asks for no flashing, so finding the modem is already the success, with
       // status 0.
       run.Start(false).ScanWithModemOn(3);
       return run;
     },
     OutcomeKind::kFound, OutcomeReason::kNone, 0, false,
     "ZAN 56K q3 modem found on COM3 (/dev/ttyUSB2); nothing was programmed"},
    {"Start Over after a scan without a modem",
     [] {
       RunScript run;
       // This first scan goes through to state 99 without a modem. The second scan follows in the
       // same event list, and its modem on COM2 decides the outcome.
       run.Start(false).State(0).State(1).Port(1, PortFound::kBusy).State(5).State(99);
       run.ScanWithModemOn(2);
       return run;
     },
     OutcomeKind::kFound, OutcomeReason::kNone, 0, false, "modem found on COM2"},
    {"a run cut in mid-upload",
     [] {
       RunScript run;
       // With no state 99, error or interrupt the run counts as cut off. The boot loader flag is
       // still drawn from the events that did arrive.
       run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Progress(ImageKind::kMain, 10, 1000);
       return run;
     },
     OutcomeKind::kFailed, OutcomeReason::kClosed, 1, true, "the run ended before its end"},
    {"no events at all", [] { return RunScript(); }, OutcomeKind::kFailed, OutcomeReason::kClosed,
     1, false, "the run ended before its end"},
    {"a port that cannot be flashed",
     [] {
       RunScript run;
       run.Start(true).ScanWithModemOn(1);
       // The errors with true as third argument end in kFailed and status 1. This one has false
       // and row 0, and gives kError and status 4 although COM1 has a modem.
       return run.Error(ErrorKind::kNotSelectable, "COM3 (no device) has no modem", false, 0);
     },
     OutcomeKind::kError, OutcomeReason::kNone, 4, false, "COM3 (no device) has no modem"},
};

TEST(RunOutcomeTest, EachWayARunEndsHasItsOutcomeReasonStatusAndSentence) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const RunOutcome outcome = DeriveOutcome(c.run().events);
    // Compared as names, so that a mismatch prints words instead of enum numbers.
    EXPECT_EQ(OutcomeName(outcome.outcome), std::string(OutcomeName(c.outcome)));
    EXPECT_EQ(ReasonName(outcome.reason), std::string(ReasonName(c.reason)));
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(outcome.boot_loader, c.boot_loader);
    // The table holds just a part of each line, and a failure prints the whole one. One row also
    // fixes the encoding: the product's single byte E9 has to come out as C3 A9, its UTF-8 form.
    EXPECT_NE(OutcomeText(outcome).find(c.message), std::string::npos) << OutcomeText(outcome);
  }
}

// The flash run on COM2 (/dev/ttyUSB1) up to the upload of the main image, which then came to
// `image`; `error` stopped a step after it where not empty.
RunScript MainImageCameTo(const ImageEvent& image, const std::string& error = std::string()) {
  RunScript run;
  run.Start(true).ScanWithModemOn(2).FlashUpToUpload(2).Upload(ImageKind::kMain, image.bytes);
  run.Image(image, 2);
  if (!error.empty()) {
    // Placed between the image and state 99, so that it stops a flash run whose image has already
    // been reported.
    run.Error(ErrorKind::kPortFailed, error, true, 2);
  }
  // State 99 closes the run, so the failure comes from the image or the error and not from a cut.
  return run.State(99, true, 2);
}

// Whole lines are compared here, where the table above looks for a part, so a change of wording
// shows up in this test first.
TEST(RunOutcomeTest, TheClosingLineOfEachFailedFlashRun) {
  ImageEvent uploaded;
  uploaded.bytes = 100;
  uploaded.sent = 100;
  uploaded.uploaded = true;
  // Differs from the complete upload in the failure field alone: 100 of 100 bytes are still marked
  // as sent, so the failure decides and not the byte count.
  ImageEvent broke_off = uploaded;
  broke_off.failure = ImageFailure::kPortFailed;
  ImageEvent not_started = Main(100);
  not_started.start_answer = "Corrupt";
  not_started.started = false;
  // A release of boot code and main code whose boot image the modem did not need, and whose
  // main image could not be taken out of the release.
  const auto boot_not_needed = [](bool main_in_release) {
    RunScript run;
    // The two uses differ only in the images that the start event announces. With a main image
    // announced and no event for it, the run has failed with status 1; without one, the same
    // events mean up to date and status 5.
    run.Start(true, true, main_in_release).ScanWithModemOn(2).State(21, false, 2);
    run.Country(true, 2).State(22, false, 2).State(24, false, 2).State(25, false, 2);
    ImageEvent boot;
    boot.kind = ImageKind::kBoot;
    boot.needed = false;
    run.Image(boot, 2);
    return run.State(99, false, 2);
  };
  // An error after the image changes the line. A complete upload goes from "gave no verdict" to
  // the error's own text, while a broken-off upload keeps "did not complete" and takes the error
  // as its cause.
  const struct {
    const char* what;
    RunScript run;
    int exit_status;
    std::string text;
  } cases[] = {
      {"upload broke off", MainImageCameTo(broke_off), 1,
       "COM2 (/dev/ttyUSB1): flash failed: the upload of the main image did not complete (the "
       "port failed or stalled)"},
      {"no verdict", MainImageCameTo(uploaded), 1,
       "COM2 (/dev/ttyUSB1): flash failed: the boot loader gave no verdict on the main image"},
      {"code did not start", MainImageCameTo(not_started), 1,
       "COM2 (/dev/ttyUSB1): flash failed: the modem code did not start after the main image "
       "(the boot loader answered \"Corrupt\")"},
      {"error after the upload", MainImageCameTo(uploaded, "a file could not be written"), 1,
       "COM2 (/dev/ttyUSB1): flash failed: a file could not be written"},
      {"unplugged", MainImageCameTo(broke_off, "COM2 (/dev/ttyUSB1): the device went away"), 1,
       "COM2 (/dev/ttyUSB1): flash failed: the upload of the main image did not complete: the "
       "device went away"},
      {"boot not needed, main image lost", boot_not_needed(true), 1,
       "COM2 (/dev/ttyUSB1): flash failed: the firmware image could not be taken from the "
       "release (see the event log); nothing was programmed"},
      {"boot not needed, no main image in the release", boot_not_needed(false), 5,
       "COM2 (/dev/ttyUSB1): up to date: the modem needs no update; nothing was programmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome outcome = DeriveOutcome(c.run.events);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(OutcomeText(outcome), c.text);
  }

  // The boot image flashed, then the boot loader's prompt did not come for the main image: the
  // line does not say that nothing was programmed.
  RunScript second_entry;
  second_entry.Start(true, true).ScanWithModemOn(2).FlashUpToUpload(2);
  second_entry.Upload(ImageKind::kBoot, 50).Image(RunScript::Programmed(ImageKind::kBoot, 50), 2);
  ImageEvent no_prompt;
  no_prompt.failure = ImageFailure::kBootLoader;
  // State 55 comes a second time, now for the main image, and the image fails there before an
  // upload of its own.
  second_entry.State(55, false, 2).Image(no_prompt, 2).State(99, false, 2);
  EXPECT_EQ(OutcomeText(DeriveOutcome(second_entry.events)),
            "COM2 (/dev/ttyUSB1): flash failed: the modem did not enter its boot loader (no "
            "\"Boot>\" prompt, or the port could not be opened)");

  // An error before the run: status 4, and the line says so.
  RunScript before;
  before.Start(true).State(0).Error(ErrorKind::kFile, "the release cannot be read", false, 0);
  const RunOutcome stopped = DeriveOutcome(before.events);
  EXPECT_EQ(stopped.exit_status, 4);
  EXPECT_EQ(OutcomeText(stopped), "stopped before the run: the release cannot be read");

  // SIGHUP outside a flash run names no port.
  RunScript hang_up;
  hang_up.Start(true).State(0).Interrupt(SIGHUP, false, false);
  EXPECT_EQ(OutcomeText(DeriveOutcome(hang_up.events)),
            "interrupted by SIGHUP; the modem was not left in its boot loader");
  // SIGHUP is signal 1: 128 + 1.
  EXPECT_EQ(DeriveOutcome(hang_up.events).exit_status, 129);
}

// Covers what the table leaves out: the row, the device, the list of images and the advice on what
// to do next, which is absent after a success and present after an interrupted upload.
TEST(RunOutcomeTest, TheVerdictNamesTheRowTheImagesAndWhatToDoNext) {
  const RunOutcome flashed = DeriveOutcome(RunScript::Flashed().events);
  EXPECT_EQ(flashed.row, 1);
  EXPECT_EQ(flashed.device, std::optional<std::string>("/dev/ttyUSB0"));
  // Has to stop the test on failure, since the next line reads the first element.
  ASSERT_EQ(flashed.images.size(), 1u);
  EXPECT_TRUE(flashed.images[0].programmed);
  EXPECT_EQ(NextText(flashed), std::nullopt);

  RunScript cut;
  cut.Start(true).ScanWithModemOn(1).FlashUpToUpload().Interrupt(SIGHUP, true, true);
  const VerdictEvent verdict = VerdictOf(DeriveOutcome(cut.events));
  EXPECT_EQ(verdict.exit_status, 129);
  EXPECT_TRUE(verdict.boot_loader);
  ASSERT_TRUE(verdict.next.has_value());
  EXPECT_NE(verdict.next->find("boot loader"), std::string::npos);
  // The verdict carries the same sentence as OutcomeText, so the two cannot drift apart unnoticed.
  EXPECT_EQ(verdict.message, OutcomeText(DeriveOutcome(cut.events)));
}

TEST(RunOutcomeTest, EveryCutOfAFlashedRunEndsEarlyUntilItsFinalStep) {
  const std::vector<RunEvent> whole = RunScript::Flashed().events;
  // Goes from no events to one event short of the whole run, so even a run that lacks only its
  // last event has failed with kClosed.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<RunEvent> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    const RunOutcome outcome = DeriveOutcome(cut);
    EXPECT_EQ(outcome.outcome, OutcomeKind::kFailed);
    EXPECT_EQ(outcome.reason, OutcomeReason::kClosed);
  }
  EXPECT_EQ(DeriveOutcome(whole).outcome, OutcomeKind::kFlashed);
}

// The exit status that goes with an outcome; interrupted: 128 + the signal.
int StatusOf(const RunOutcome& outcome) {
  // States the mapping a second time, apart from DeriveOutcome, so that the random test has
  // something to compare with. There is no default branch: a compiler that warns about unhandled
  // enumerators points here when a kind is added, and until then that kind gives -1, which matches
  // none of the statuses.
  switch (outcome.outcome) {
    case OutcomeKind::kFlashed:
    case OutcomeKind::kFound:
      return 0;
    case OutcomeKind::kUpToDate:
    case OutcomeKind::kNotNeeded:
      return 5;
    case OutcomeKind::kFailed:
      return 1;
    case OutcomeKind::kNoModem:
      return 2;
    case OutcomeKind::kIncompatible:
      return 3;
    case OutcomeKind::kError:
      return 4;
    case OutcomeKind::kInterrupted:
      // A signal's own status; ended by the window's user, that of a failed run.
      return outcome.signal != 0 ? 128 + outcome.signal : 1;
  }
  return -1;
}

// The reasons an outcome may give.
std::set<OutcomeReason> ReasonsOf(OutcomeKind kind) {
  using R = OutcomeReason;
  // An outcome without a case gets the empty set, so its reason is not found and the test fails.
  switch (kind) {
    case OutcomeKind::kFlashed:
    case OutcomeKind::kFound:
    case OutcomeKind::kError:
      return {R::kNone};
    case OutcomeKind::kUpToDate:
    case OutcomeKind::kNotNeeded:
      return {R::kBootLoaderSaid};
    case OutcomeKind::kIncompatible:
      return {R::kCountry};
    case OutcomeKind::kInterrupted:
      // The first goes with a signal number, the second with signal 0.
      return {R::kSignal, R::kClosed};
    case OutcomeKind::kNoModem:
      return {R::kNone,     R::kBusy,      R::kPermission,    R::kOtherProduct, R::kNothingAnswered,
              R::kNoDevice, R::kNotSerial, R::kBootLoaderSaid};
    case OutcomeKind::kFailed:
      return {R::kNone, R::kBootLoaderSaid, R::kPortFailed,      R::kUnplugged,
              R::kBusy, R::kPermission,     R::kNothingAnswered, R::kClosed};
  }
  return {};
}

// Any event with any fields, the states drawn from those the sequencer has.
class RandomEvents {
 public:
  // A fixed seed repeats the same draws with the same standard library, so a failing round can be
  // run again.
  explicit RandomEvents(unsigned seed) : random_(seed) {}

  // Half the time a run of the table above with a few events dropped, doubled or replaced by
  // any event, so that every kind of ending comes up; else events drawn at random.
  std::vector<RunEvent> Sequence(const std::vector<std::vector<RunEvent>>& runs) {
    if (Coin()) {
      // A copy: the changes below must leave the shared runs as they are for later rounds.
      std::vector<RunEvent> events =
          runs[static_cast<std::size_t>(Below(static_cast<int>(runs.size())))];
      // Makes 0 to 3 changes. The check for an empty list is needed because erasing may use up the
      // events, and Below(0) would ask for a number from an empty range.
      for (int change = Below(4); change > 0 && !events.empty(); --change) {
        // Drawn anew on each pass, since erase and insert make older iterators invalid.
        const auto at = events.begin() + Below(static_cast<int>(events.size()));
        switch (Below(3)) {
          case 0:
            events.erase(at);
            break;
          case 1:
            // The double lands right beside its original; a vector may insert a copy of one of its
            // own elements.
            events.insert(at, *at);
            break;
          default:
            // Only the body changes, so the new event keeps the time, row and device of the one it
            // replaces.
            at->body = Body();
        }
      }
      return events;
    }
    // Makes 0 to 39 blank events, which the loop then fills in.
    std::vector<RunEvent> events(Below(40));
    EventTime time = RunScript::kStart;
    for (RunEvent& event : events) {
      // Steps of 0 to 2999 keep the times in order but allow two events at the same time.
      time += Below(3000);
      event.time = time;
      // Rows 0 to 5 include 0, which stands for no port, and 5, one past the four ports of the
      // scripted scans.
      event.row = Below(6);
      event.has_device = Below(2) == 1;
      // Drawn apart from has_device, so the two may contradict each other.
      if (Below(3) != 0) {
        event.device = "/dev/ttyUSB" + std::to_string(Below(4));
      }
      event.body = Body();
    }
    return events;
  }

 private:
  // The distribution includes both its ends, hence n - 1; n has to be at least 1.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Coin() { return Below(2) == 1; }
  std::optional<std::string> Text() {
    // The text ends in a UTF-8 character cut short: E4 opens a sequence of three bytes and just
    // two are there.
    return Coin() ? std::optional<std::string>("text \xE4\x80") : std::nullopt;
  }
  ImageKind Kind() { return Coin() ? ImageKind::kBoot : ImageKind::kMain; }

  EventBody Body() {
    static const int kStates[] = {0,  1,  2,  3,  4,  5,  20, 21, 22, 24, 25,
                                  30, 40, 50, 52, 54, 55, 60, 70, 90, 95, 99};
    static const int kSignals[] = {SIGHUP, SIGINT, SIGTERM};
    // Ten equally likely numbers; states have two of them, so they come up twice as often as each
    // other kind of event.
    switch (Below(10)) {
      case 0: {
        StartEvent start;
        start.flash = Coin();
        if (Coin()) {
          start.images.push_back({ImageKind::kBoot, Below(100)});
        }
        if (Coin()) {
          start.images.push_back({ImageKind::kMain, Below(100)});
        }
        return start;
      }
      case 1: {
        PortEvent port;
        // Draws the values 0 to 7. This bound has to follow the enum when it grows, as do those
        // for ImageFailure and ErrorKind below.
        port.found = static_cast<PortFound>(Below(8));
        port.product = Text();
        port.selectable = Coin();
        return port;
      }
      case 2:
      case 3:
        return StateEvent{kStates[Below(std::size(kStates))], "step", Coin()};
      case 4:
        return LogLineEvent{"line", std::nullopt};
      case 5:
        // The two numbers are drawn apart, so the first may be larger than the second.
        return ProgressEvent{Kind(), Below(1000), Below(1000)};
      case 6:
        return CountryEvent{std::string("049"), "Germany", Below(4) != 0};
      case 7: {
        ImageEvent image;
        image.kind = Kind();
        image.bytes = Below(1000);
        // The flags are independent of each other, so an image may be programmed without having
        // been uploaded or needed.
        image.needed = Coin();
        image.uploaded = Coin();
        image.programmed = Coin();
        image.answer = Text();
        image.start_answer = Text();
        image.started = Coin();
        image.failure = static_cast<ImageFailure>(Below(5));
        image.boot_loader = Coin();
        return image;
      }
      case 8:
        return ErrorEvent{static_cast<ErrorKind>(Below(7)), "error", Coin()};
      default:
        // Signal 0 is not drawn here; it reaches the random test through the table's run that was
        // ended without a signal.
        return InterruptEvent{kSignals[Below(3)], Coin(), Coin()};
    }
  }

  std::mt19937 random_;
};

TEST(RunOutcomeTest, AnySequenceOfEventsGivesExactlyOneConsistentVerdict) {
  std::vector<std::vector<RunEvent>> runs;
  for (const Case& c : kCases) {
    runs.push_back(c.run().events);
  }
  RandomEvents random(20261218);
  std::set<OutcomeKind> seen;
  for (int round = 0; round < 20000; ++round) {
    const std::vector<RunEvent> events = random.Sequence(runs);
    const RunOutcome outcome = DeriveOutcome(events);
    SCOPED_TRACE(round);
    seen.insert(outcome.outcome);
    // Stops at the first bad round, whose number the trace prints, instead of reporting up to
    // 20000 of them.
    ASSERT_EQ(outcome.exit_status, StatusOf(outcome));
    ASSERT_EQ(ReasonsOf(outcome.outcome).count(outcome.reason), 1u)
        << OutcomeName(outcome.outcome) << " " << ReasonName(outcome.reason);
    ASSERT_FALSE(OutcomeText(outcome).empty());
    // The same events give the same verdict: nothing but the events decides it.
    const VerdictEvent again = VerdictOf(DeriveOutcome(events));
    ASSERT_EQ(again.message, OutcomeText(outcome));
    ASSERT_EQ(again.outcome, outcome.outcome);
    // A verdict or bench object among the events changes nothing: they are the output.
    std::vector<RunEvent> with_output = events;
    RunEvent verdict;
    verdict.body = VerdictEvent{};
    // Goes in at the middle: position 2 of five events. For an empty list that is 0, the
    // beginning, where inserting is valid as well.
    with_output.insert(with_output.begin() + static_cast<long>(events.size() / 2), verdict);
    ASSERT_EQ(VerdictOf(DeriveOutcome(with_output)).message, again.message);
  }
  // The draw reached every kind of ending, or the property says little.
  EXPECT_EQ(seen.size(), 8u);  // every kind but up-to-date, which no single run gives
}

}  // namespace
}  // namespace zan
