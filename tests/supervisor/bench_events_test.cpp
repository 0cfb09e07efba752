// What the bench shows of a run, read from the events the run wrote into its pipe: streams as
// runs write them, fed in pieces of any size, in English, German and French releases.
#include "supervisor/bench_events.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/event_json.h"
#include "payload/catalogue.h"
#include "tests/engine/run_script.h"

namespace zan {
namespace {

using testing_events::RunScript;

// The stream a run writes: its events, then its own verdict where it got to write one.
std::string Stream(const RunScript& run, bool with_verdict = true) {
  // One encoded event per line; the newline is what ends an event for the reader, so each one must
  // carry it, the last included.
  std::string text;
  for (const RunEvent& event : run.events) {
    text += EncodeEvent(event) + "\n";
  }
  if (with_verdict) {
    RunEvent verdict;
    // The verdict takes the last event's time, so adding it does not lengthen the run's span; a
    // run without events has no time to borrow and gets 0.
    verdict.time = run.events.empty() ? 0 : run.events.back().time;
    // The verdict is derived from the same events, so a script and its verdict cannot contradict
    // each other.
    verdict.body = VerdictOf(DeriveOutcome(run.events));
    text += EncodeEvent(verdict) + "\n";
  }
  return text;
}

// Feeds the stream in pieces of `piece` bytes, then ends the run.
BenchRunEvents Read(const std::string& stream, std::size_t piece, std::optional<int> exit_status,
                    int signal = 0, int language = 1) {
  // The product name given here is the one the expected texts of the product column end or begin
  // with.
  BenchRunEvents run(language, "ZAN 56K q3");
  // substr clips at the end of the stream, so the last piece may be shorter: 10 bytes in pieces of
  // 7 arrive as 7 and 3. A piece of 0 would never finish.
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    run.Feed(stream.substr(at, piece));
  }
  // A run that exited by itself has a status and signal 0; one that was killed has std::nullopt
  // and the signal's number.
  run.End(exit_status, signal);
  return run;
}

// A German run stopped by SIGTERM in mid-upload, the modem in its boot loader.
RunScript GermanStoppedInUpload(bool said_so) {
  RunScript run;
  run.Start(true).Log("ZAN 56K q3 Flash-Programm initialisiert...", 17).ScanWithModemOn(1);
  run.FlashUpToUpload().Log("Eintritt in FLASH-Modus auf COM1.", 18);
  // A quarter of the main image is sent and no end of the upload follows, so the script breaks off
  // with the modem still being programmed.
  run.Progress(ImageKind::kMain, 250, 1000);
  // Without this event the stream holds no word of the stop, and the reader has just the signal
  // and the earlier events to judge by.
  if (said_so) {
    run.Interrupt(SIGTERM, true, true);
  }
  return run;
}

TEST(BenchEventsTest, AFlashedRunReadsTheSameInPiecesOfAnySize) {
  RunScript flashed = RunScript::Flashed();
  flashed.Log("Complete.", 14);
  const std::string stream = Stream(flashed);
  // Pieces of 1 byte split every line, 7 cuts lines at shifting places, and 4096 can bring many
  // lines in one call.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    SCOPED_TRACE(piece);
    const BenchRunEvents run = Read(stream, piece, 0);
    // One more than the script holds: the verdict that Stream adds is an event too.
    EXPECT_EQ(run.Events().size(), flashed.events.size() + 1);
    EXPECT_EQ(run.BadLines(), 0);
    EXPECT_EQ(run.TableOutcome(), BenchOutcome::kFlashed);
    EXPECT_EQ(run.BytesSent(), std::optional<std::int64_t>(1000));
    EXPECT_EQ(run.ProductText(), "ZAN 56K q3 modem found.");
    // The verdict comes after this log line in the stream but does not replace it as the last line
    // of the log.
    EXPECT_EQ(run.LastLogLine(), "Complete.");
    EXPECT_FALSE(run.LeftInBootLoader());
    ASSERT_TRUE(run.CurrentUpload().has_value());
    EXPECT_EQ(run.CurrentUpload()->progress.done, 1000);
    // Uploads are numbered from 1.
    EXPECT_EQ(run.CurrentUpload()->number, 1);
  }
}

// A run's time is the span of its own events' times, however late they were read: 15.2 s from
// its start to its verdict. Before two events there is none.
TEST(BenchEventsTest, TheRunsTimeComesFromItsOwnClock) {
  RunScript flashed = RunScript::Flashed();
  constexpr EventTime kStart = 1797625800000;  // 2026-12-18T20:30:00.000Z
  for (std::size_t i = 0; i < flashed.events.size(); ++i) {
    // Spreads the events evenly over the span. Multiplying before dividing matters in whole
    // numbers, since i / size would be 0 for every i. With four events the offsets are 0, 3800,
    // 7600 and 11400 ms.
    flashed.events[i].time = kStart + static_cast<EventTime>(i * 15200 / flashed.events.size());
  }
  // The division never reaches 15200 itself, so the last event is set to the full span. The
  // verdict copies that time, which leaves the span at 15.2 s.
  flashed.events.back().time = kStart + 15200;
  const BenchRunEvents run = Read(Stream(flashed), 64, 0);
  ASSERT_TRUE(run.Seconds().has_value());
  EXPECT_DOUBLE_EQ(*run.Seconds(), 15.2);

  RunScript started;
  started.Start(true);
  BenchRunEvents one(1, "ZAN 56K q3");
  // Written without a verdict, which would be a second event and give the run a span.
  one.Feed(Stream(started, false));
  ASSERT_EQ(one.Events().size(), 1u);
  EXPECT_EQ(one.Seconds(), std::nullopt);
}

TEST(BenchEventsTest, TheLiveProgressFollowsEachUploadAndALineWaitsForItsEnd) {
  BenchRunEvents run(1, "ZAN 56K q3");
  RunScript boot_then_main;
  // Both images report their own counts: the boot image goes from 100 to 400 of 400, then the main
  // image starts again at 50 of 1000.
  boot_then_main.Progress(ImageKind::kBoot, 100, 400).Progress(ImageKind::kBoot, 400, 400);
  boot_then_main.Progress(ImageKind::kMain, 50, 1000);
  const std::string stream = Stream(boot_then_main, false);
  // The position just after the first newline, where the second event's line begins.
  const std::size_t second_line = stream.find('\n') + 1;
  // Half a line is no event yet.
  EXPECT_TRUE(run.Feed(stream.substr(0, second_line + 10)).size() == 1);
  // Still the first event's count, although ten bytes of the second line are already in.
  EXPECT_EQ(run.CurrentUpload()->progress.done, 100);
  // The rest completes the half line and brings the third, hence two new events.
  EXPECT_EQ(run.Feed(stream.substr(second_line + 10)).size(), 2u);
  EXPECT_EQ(run.CurrentUpload()->image, ImageKind::kMain);
  EXPECT_EQ(run.CurrentUpload()->progress.total, 1000);
  // The change from boot to main image begins a second upload.
  EXPECT_EQ(run.CurrentUpload()->number, 2);
  // The last count of each upload is added, 400 + 50. The counts within one upload are running
  // totals, so 100 + 400 + 50 would count bytes twice.
  EXPECT_EQ(run.BytesSent(), std::optional<std::int64_t>(450));
  // Neither a verdict nor the end of the run has been seen yet.
  EXPECT_EQ(run.TableOutcome(), BenchOutcome::kRunning);
}

TEST(BenchEventsTest, TheModemThatVanishedAfterTheBootLoadersModelAnswerFailed) {
  // The model check said the main image is not needed, then the port failed on the way out of
  // the boot loader: the modem sits in its boot loader, and nothing was programmed.
  RunScript run;
  run.Start(true).ScanWithModemOn(1).State(21, false, 1).Country(true).State(52, false, 1);
  run.State(54, false, 1).State(55, false, 1);
  ImageEvent image;
  image.bytes = 1000;
  // The image is not needed, yet boot_loader is set: the two are independent, and the second is
  // what the test is about.
  image.needed = false;
  image.model = "ZAN56Kq3-MAIN";
  image.boot_loader = true;
  run.Image(image).Log("Modem does not need flash update #1..  (2)", 21);
  run.Error(ErrorKind::kPortFailed, "COM1 (/dev/ttyUSB0): the device went away or failed", true);
  run.State(99, true, 1).Log("Complete.", 14);
  const BenchRunEvents read = Read(Stream(run), 4096, 1);
  EXPECT_EQ(read.TableOutcome(), BenchOutcome::kFailed);
  EXPECT_TRUE(read.LeftInBootLoader());
  // No progress was ever reported, so there is no count at all, which differs from a count of 0.
  EXPECT_EQ(read.BytesSent(), std::nullopt);
  // One failed device is enough for status 1, even beside one that was flashed.
  EXPECT_EQ(BenchExitStatus({read.TableOutcome(), BenchOutcome::kFlashed}), 1);
}

TEST(BenchEventsTest, WhetherAStoppedModemSitsInItsBootLoaderNeedsNoEnglishWords) {
  struct Case {
    const char* what;
    RunScript run;
    bool with_verdict;
    // Empty when a signal ended the run; 143 is 128 + 15, the status of a run that caught SIGTERM
    // and then exited by itself.
    std::optional<int> exit_status;
    int signal;
    int language;
    BenchOutcome outcome;
    bool boot_loader;
  };
  RunScript french_in_scan;
  // The log text is in Windows-1252, where the single byte E9 is an accented e; alone it is not
  // valid UTF-8.
  french_in_scan.Start(true).Log("Utilitaire flash ZAN 56K q3 initialis\xE9...", 17).State(0);
  french_in_scan.State(1).Interrupt(SIGTERM, false, false);
  RunScript crashed;
  // One script serves two cases below, ended once by SIGSEGV and once by status 1 without a
  // verdict. Both count as errors, whereas SIGTERM without a verdict counts as stopped.
  crashed.Start(true).ScanWithModemOn(1).FlashUpToUpload().Progress(ImageKind::kMain, 10, 1000);
  const Case cases[] = {
      {"German, its own word", GermanStoppedInUpload(true), true, 143, 0, 2, BenchOutcome::kStopped,
       true},
      {"German, killed before a word", GermanStoppedInUpload(false), false, std::nullopt, SIGTERM,
       2, BenchOutcome::kStopped, true},
      {"French, in the scan", french_in_scan, true, 143, 0, 3, BenchOutcome::kStopped, false},
      {"crashed in mid-upload", crashed, false, std::nullopt, SIGSEGV, 1, BenchOutcome::kError,
       true},
      {"ended without a verdict", crashed, false, 1, 0, 1, BenchOutcome::kError, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pieces of 13 bytes make the lines arrive broken up here as well.
    const BenchRunEvents read =
        Read(Stream(c.run, c.with_verdict), 13, c.exit_status, c.signal, c.language);
    EXPECT_EQ(read.TableOutcome(), c.outcome);
    EXPECT_EQ(read.LeftInBootLoader(), c.boot_loader);
  }
}

TEST(BenchEventsTest, TheProductColumnSaysWhatAnsweredInTheReleasesLanguage) {
  struct Case {
    PortFound found;
    std::optional<std::string> product;
    std::string reason;
    int language;
    std::string column;
    BenchOutcome outcome;
  };
  // The German and French columns are built from the catalogue's Windows-1252 texts and converted
  // to UTF-8. For another product the column names the one that was wanted, not the one that
  // answered, and a reason follows in brackets after two spaces.
  const Case cases[] = {
      {PortFound::kModem, std::string("ZAN 56K q3"), "", 2,
       Win1252ToUtf8("ZAN 56K q3" + CatalogueText(CatalogueRow::kModemFound, 2)),
       BenchOutcome::kFailed},
      {PortFound::kOtherProduct, std::string("OTHER 33.6"), "", 2,
       Win1252ToUtf8(CatalogueText(CatalogueRow::kModemIsNotA, 2) + "ZAN 56K q3."),
       BenchOutcome::kNoModem},
      {PortFound::kOtherProduct, std::string("MOD\xC8M"), "", 3,
       Win1252ToUtf8(CatalogueText(CatalogueRow::kModemIsNotA, 3) + "ZAN 56K q3."),
       BenchOutcome::kNoModem},
      {PortFound::kBusy, std::nullopt, "busy: held by another program", 1,
       "No modem found.  (busy: held by another program)", BenchOutcome::kNoModem},
      {PortFound::kNothing, std::nullopt, "", 1, "No modem found.", BenchOutcome::kNoModem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    RunScript run;
    run.Start(true).State(0).State(1);
    run.Port(1, c.found, c.product);
    // The script's Port takes no reason, so it is put into the event just added. This must come
    // before the next State, which would become the last event and make std::get throw.
    std::get<PortEvent>(run.events.back().body).reason = c.reason;
    run.State(5);
    if (c.found == PortFound::kModem) {
      // A modem that was found needs a failure after it to end as failed; the other cases end with
      // no modem by their port event alone.
      run.State(20).State(21, false, 1).Error(ErrorKind::kFile, "cannot write", false);
    }
    run.State(99, false, 1);
    const BenchRunEvents read =
        Read(Stream(run), 4096, c.found == PortFound::kModem ? 1 : 2, 0, c.language);
    EXPECT_EQ(read.ProductText(), c.column);
    EXPECT_EQ(read.TableOutcome(), c.outcome);
  }
}

TEST(BenchEventsTest, LinesThatAreNoEventsAreCountedAndChangeNothing) {
  // Three lines stand before the real stream: plain text, JSON of an unknown type, and an empty
  // line. The first two are bad lines, the empty one is not counted, which makes 2.
  const std::string stream = "ZAN 56K q3 flash utility initialized...\n{\"type\":\"x\"}\n\n" +
                             Stream(RunScript::Flashed());
  const BenchRunEvents read = Read(stream, 4096, 0);
  EXPECT_EQ(read.BadLines(), 2);
  EXPECT_EQ(read.TableOutcome(), BenchOutcome::kFlashed);
}

TEST(BenchEventsTest, EachOutcomeHasItsWordInTheTable) {
  // Nine outcomes share fewer words: up to date and not needed read the same, and a run that ended
  // at found is shown as an error.
  const std::pair<OutcomeKind, BenchOutcome> pairs[] = {
      {OutcomeKind::kFlashed, BenchOutcome::kFlashed},
      {OutcomeKind::kUpToDate, BenchOutcome::kUpToDate},
      {OutcomeKind::kNotNeeded, BenchOutcome::kUpToDate},
      {OutcomeKind::kFailed, BenchOutcome::kFailed},
      {OutcomeKind::kNoModem, BenchOutcome::kNoModem},
      {OutcomeKind::kIncompatible, BenchOutcome::kIncompatible},
      {OutcomeKind::kInterrupted, BenchOutcome::kStopped},
      {OutcomeKind::kFound, BenchOutcome::kError},
      {OutcomeKind::kError, BenchOutcome::kError},
  };
  for (const auto& [outcome, word] : pairs) {
    EXPECT_EQ(BenchOutcomeOf(outcome), word) << OutcomeName(outcome);
  }
}

}  // namespace
}  // namespace zan
