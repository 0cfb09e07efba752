// The steps of the sequencer. Each value is the number the sequencer holds in SequencerState
// while that step is the current one; the engine's step table (engine.cpp) gives each step its
// name, its handler, the image or port it works on and the steps that follow it.
#pragma once

#include <cstdint>
#include <optional>

namespace zan {

enum class Step : std::uint16_t {
  kStartUp = 0,    // clean up, read the command line and the trailer, announce
  kProbeCom1 = 1,  // probe COM1 to COM4, one step each
  kProbeCom2 = 2,
  kProbeCom3 = 3,
  kProbeCom4 = 4,
  kScanReport = 5,        // report the scan and offer the modems found
  kRest = 20,             // wait for FLASH! or Start Over
  kFlashPressed = 21,     // the country check, then the boot-code or the main-code phase
  kCopyBootMember = 22,   // copy the boot-code member out of the program's file
  kUnpackBootImage = 24,  // expand it into the boot image
  kBootLoaderBoot = 25,   // into the boot loader, model check, Intel HEX programming (boot)
  kUploadBoot = 30,       // send the boot image; the end of the transfer moves on
  kVerdictBoot = 40,      // the boot loader's verdict on the boot image
  kBootDone = 50,         // the boot image is done with; on to the main member, if any
  kCopyMainMember = 52,   // copy the main-code member out of the program's file
  kUnpackMainImage = 54,  // expand it into the main image
  kBootLoaderMain = 55,   // into the boot loader, model check, Intel HEX programming (main)
  kUploadMain = 60,       // send the main image; the end of the transfer moves on
  kVerdictMain = 70,      // the boot loader's verdict on the main image
  kResetModem = 90,       // rewrite the stored profiles and reset the modem
  kBootFailure = 95,      // the modem code did not start again after the boot image
  kFinal = 99,            // close the port and log "Complete."; every scan and run ends here
};

// The step whose number is `state`, or none when the sequencer has no step of that number (a
// tick in such a state does nothing).
std::optional<Step> StepOf(std::uint16_t state);

// The step's name for the logs and the run's events, in snake_case ("probe_com1").
const char* StepName(Step step);

// The number the sequencer holds once the program has been stopped on a signal: no step has it,
// so no tick does anything any more.
constexpr std::uint16_t kStateStopped = 100;

constexpr std::uint16_t StepNumber(Step step) {
  return static_cast<std::uint16_t>(step);
}

// The scan is over once the last probe has run: from the scan report on, in every step of a
// flash run, and once the program has been stopped.
constexpr bool ScanIsOver(std::uint16_t state) {
  return state > StepNumber(Step::kProbeCom4);
}

}  // namespace zan
