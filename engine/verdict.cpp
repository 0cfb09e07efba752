#include "engine/verdict.h"

#include <cstdio>

#include "engine/controls_model.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/terminal_text.h"
#include "platform/places.h"
#include "platform/signal_watcher.h"

namespace zan {

namespace {

const char* ImageName(std::size_t image) {
  return image == 1 ? "boot image" : "main image";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds < 0.0 ? 0.0 : seconds);
  return text;
}

std::string Bytes(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string StartAnswerText(int answer) {
  switch (answer) {
    case 1:
      return "the boot loader answered \"OK\"";
    case 3:
      return "the boot loader answered \"Corrupt\"";
    default:
      return "the boot loader did not answer";
  }
}

// The highest image whose upload started (1 or 2), 0 when none did.
std::size_t LastUploaded(const RunOutcome& outcome) {
  for (std::size_t image = 2; image >= 1; --image) {
    if (outcome.image[image].uploaded) {
      return image;
    }
  }
  return 0;
}

Verdict Make(int status, const std::string& text) {
  Verdict verdict;
  verdict.exit_status = status;
  // Paths, the release's product text and error texts come from outside: the verdict is one
  // line that moves no cursor.
  verdict.text = EscapeControlBytes(text);
  return verdict;
}

Verdict JudgeFlashRun(const RunOutcome& outcome, int port, double seconds) {
  const std::string where = PortAndDevice(port) + ": ";
  const std::size_t last = LastUploaded(outcome);
  if (!outcome.error.empty()) {
    // A port error names the port itself: say it once.
    std::string error = outcome.error;
    if (error.compare(0, where.size(), where) == 0) {
      error.erase(0, where.size());
    }
    const bool broke_off = last != 0 && outcome.image[last].upload_failed;
    return Make(
        Verdict::kFailed,
        where + "flash failed: " +
            (broke_off ? "the upload of the " + std::string(ImageName(last)) + " did not complete: "
                       : std::string()) +
            error + (last == 0 ? "; nothing was programmed" : ""));
  }
  switch (outcome.failure) {
    case FlashFailure::kBootLoader:
      return Make(Verdict::kFailed,
                  where + "flash failed: the modem did not enter its boot loader (no \"Boot>\" " +
                      "prompt, or the port could not be opened)" +
                      (last == 0 ? "; nothing was programmed" : ""));
    case FlashFailure::kHexProgramming:
      return Make(Verdict::kFailed,
                  where + "flash failed: the boot loader did not switch to Intel HEX " +
                      "programming (no \"Prog HEX\" answer)" +
                      (last == 0 ? "; nothing was programmed" : ""));
    case FlashFailure::kNone:
      break;
  }
  if (last == 0) {
    // Nothing was programmed and no modem step failed: up to date when the model check said
    // no to the last image the release carries; otherwise its member could not be taken out of
    // the release (the event log says why).
    const bool main_absent = Published.MainLength <= 0;
    if (outcome.image[2].not_needed || (main_absent && outcome.image[1].not_needed)) {
      return Make(Verdict::kNothingToDo,
                  where + "up to date: the modem needs no update; nothing was programmed");
    }
    return Make(Verdict::kFailed, where +
                                      "flash failed: the firmware image could not be taken from "
                                      "the release (see the event log); nothing was programmed");
  }
  const ImageOutcome& image = outcome.image[last];
  const std::string what = ImageName(last);
  if (image.upload_failed) {
    return Make(Verdict::kFailed, where + "flash failed: the upload of the " + what +
                                      " did not complete (the port failed or stalled)");
  }
  if (image.verdict == 2) {
    return Make(Verdict::kFailed, where + "flash failed: the boot loader answered \"No RX data " +
                                      "timeout\" to the " + what);
  }
  if (image.verdict != 1) {
    return Make(Verdict::kFailed,
                where + "flash failed: the boot loader gave no verdict on the " + what);
  }
  if (image.start_answer != 2) {
    return Make(Verdict::kFailed, where + "flash failed: the modem code did not start after the " +
                                      what + " (" + StartAnswerText(image.start_answer) + ")");
  }
  std::string images;
  for (std::size_t n = 1; n <= 2; ++n) {
    if (outcome.image[n].uploaded) {
      images += (images.empty() ? "" : " and ") + std::string(ImageName(n)) + " " +
                Bytes(outcome.image[n].bytes);
    }
  }
  return Make(Verdict::kFlashed,
              where + "flashed " + images + " in " + Seconds(seconds) + "; the modem code started");
}

}  // namespace

std::string PortAndDevice(int port) {
  const std::string device = port >= 1 && port <= 4 ? platform::ComDevicePath(port) : "";
  return "COM" + std::to_string(port) + " (" + (device.empty() ? "no device" : device) + ")";
}

Verdict Verdict::Interrupted(int signal_number, bool in_boot_loader, int port) {
  const char* name = platform::SignalWatcher::NameOf(signal_number);
  std::string text = port >= 1 && port <= 4 ? PortAndDevice(port) + ": " : std::string();
  text += std::string("interrupted by ") + name;
  text += in_boot_loader ? "; the modem was left in its boot loader: run the flash again to "
                           "give it its code"
                         : "; the modem was not left in its boot loader";
  return Make(128 + signal_number, text);
}

Verdict Verdict::NotSelectable(int port) {
  return Make(kError, PortAndDevice(port) + " has no modem that can be flashed; nothing was done");
}

Verdict Verdict::StoppedBefore(const std::string& why) {
  return Make(kError, "stopped before the run: " + why);
}

Verdict JudgeRun(const RunOutcome& outcome, const RunState& state, const ControlsModel& model,
                 bool flash_asked, double flash_seconds) {
  if (outcome.incompatible) {
    return Make(Verdict::kIncompatible,
                PortAndDevice(state.SelectedPort) +
                    ": incompatible modem: it reports none of this release's countries; "
                    "nothing was programmed");
  }
  if (outcome.flash_started) {
    return JudgeFlashRun(outcome, state.SelectedPort, flash_seconds);
  }
  if (!outcome.error.empty()) {
    return Verdict::StoppedBefore(outcome.error);
  }
  if (state.ModemsFound == 0) {
    std::string text = "no modem found on";
    for (int n = 1; n <= ControlsModel::kRows; ++n) {
      text += (n == 1 ? " " : ", ") + PortAndDevice(n);
    }
    return Make(Verdict::kNoModem, text);
  }
  std::string found;
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    if (model.BoxEnabled(n)) {
      found += (found.empty() ? "" : ", ") + PortAndDevice(n);
    }
  }
  const int ticked = model.HighestTicked();
  std::string text = Win1252ToUtf8(Published.ATI3Response) +
                     (state.ModemsFound == 1 ? " modem found on " : " modems found on ") + found;
  if (ticked != 0 && state.ModemsFound > 1) {
    text += "; COM" + std::to_string(ticked) + " is selected";
  }
  text += flash_asked ? "" : "; nothing was programmed (--flash flashes it)";
  return Make(Verdict::kFlashed, text);
}

}  // namespace zan
