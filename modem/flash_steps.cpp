#include "modem/flash_steps.h"

#include <array>
#include <string>

#include "modem/command_channel.h"
#include "modem/host.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zan {

namespace {

// The highest country index that the country check asks for.
constexpr int kLastAskedCountry = 24;

// The selected port's number and a full stop, behind a log line.
std::string PortSuffix(ModemHost& host) {
  // SelectedPort is an 8-bit integer; to_string widens it, so port 3 gives "3." and not a control
  // character.
  return std::to_string(host.State().SelectedPort) + ".";
}

}  // namespace

void CheckModemCountry(ModemHost& host) {
  RunState& state = host.State();
  platform::SerialPort& port = host.Port();
  port.SetComNumber(state.SelectedPort);
  platform::Delay(200);

  const std::array<bool, kCountries>& countries = host.Config().TrailerConfig.Countries;
  state.CountryMismatch = 1;
  bool found = false;
  for (int index = 0; index <= kLastAskedCountry && !found; ++index) {
    if (!countries[static_cast<std::size_t>(index)]) {
      continue;
    }
    SendCommand(port, "ATY14\r");
    found = WaitForAnswer(port, CountryCode(index), kTicks0_7s) != 0;
    state.CountryMismatch = found ? 0 : 1;
  }

  if (state.CountryMismatch == 1 && countries[0]) {
    bool others = false;
    for (std::size_t index = 1; index < countries.size(); ++index) {
      others = others || countries[index];
    }
    // A build for country 0 alone accepts a modem that never gave "000".
    if (!others) {
      state.CountryMismatch = 0;
    }
  }
}

bool EnterBootLoader(ModemHost& host) {
  RunState& state = host.State();
  platform::SerialPort& port = host.Port();
  port.SetComNumber(state.SelectedPort);
  platform::Delay(500);
  try {
    port.SetOpen(true);
    if (state.CodeDamaged[state.SelectedPort] == 1) {
      host.LogEvent(host.Text(CatalogueRow::kEnteringFlashMode) + PortSuffix(host));
      return true;
    }
    platform::Delay(500);
    SendCommand(port, "ATGBOOT5\r");
    if (WaitForAnswer(port, "ERROR^Boot>", kTicks2s) == 2) {
      host.LogEvent(host.Text(CatalogueRow::kEnteringFlashMode) + PortSuffix(host));
      return true;
    }
    host.LogEvent(host.Text(CatalogueRow::kNoFlashCapability));
    port.SetOpen(false);
    return false;
  } catch (const platform::ComPortError&) {
    host.LogEvent(host.Text(CatalogueRow::kCannotOpenPort));
    return false;
  }
}

bool CheckUpdateNeeded(ModemHost& host, int image) {
  const RunConfig& config = host.Config();
  if (config.TrailerConfig.IgnoreModel) {
    return true;
  }
  const std::string& model = image == 1 ? config.Published.BootModel : config.Published.MainModel;
  const std::string suffix = image == 1 ? ".  (1)" : ".  (2)";
  platform::SerialPort& port = host.Port();
  platform::Delay(200);
  platform::Delay(500);
  SendCommand(port, "ATI0\r");
  if (WaitForAnswer(port, "ERROR^" + model, kTicks1_5s) == 2) {
    host.LogEvent(host.Text(CatalogueRow::kUpdateNeeded) + suffix);
    return true;
  }
  host.LogEvent(host.Text(CatalogueRow::kNoUpdateNeeded) + suffix);
  return false;
}

bool StartHexProgramming(ModemHost& host) {
  platform::SerialPort& port = host.Port();
  platform::Delay(500);
  SendCommand(port, "AT{A}\r");
  switch (WaitForAnswer(port, "ERROR^Prog HEX", kTicks2s)) {
    case 2:
      host.LogEvent(host.Text(CatalogueRow::kProgrammingFlashRom) + PortSuffix(host));
      return true;
    case 1:
      host.LogEvent(host.Text(CatalogueRow::kNoFlashCapability));
      port.SetOpen(false);
      return false;
    default:
      host.LogEvent(host.Text(CatalogueRow::kNotRespondingAborting));
      host.SetRowText(host.State().SelectedPort, host.Text(CatalogueRow::kNoModemFound));
      port.SetOpen(false);
      return false;
  }
}

void ResumeModemCode(ModemHost& host) {
  platform::Delay(500);
  SendCommand(host.Port(), "ATGM\r");
  platform::Delay(2000);
  // Nothing is read, but a port that failed meanwhile never took the restart to the modem.
  host.Port().ThrowPendingError();
}

ProgrammingResult WaitProgrammingResult(ModemHost& host, int image) {
  // The caller has dropped what arrived before the upload's end: the verdict is the answer to
  // the upload, at the start of a line, and a success only when no failure follows it.
  const int verdict = WaitForVerdict(host.Port(), kVerdictAnswers, kBootPrompt, kTicks2s);
  // Silence after the upload counts as success: the echo of debug mode may have taken the
  // verdict out of the receive buffer.
  host.LogEvent(host.Text(verdict == 2 ? CatalogueRow::kProgrammingFailed
                                       : CatalogueRow::kCheckingIntegrity));
  platform::Delay(image == 1 ? 1000 : 5000);
  return ProgrammingResult{verdict, StartModemCode(host)};
}

int StartModemCode(ModemHost& host) {
  RunState& state = host.State();
  platform::SerialPort& port = host.Port();
  platform::Delay(1000);
  SendCommand(port, "ATGM\r");
  const int answer = WaitForAnswer(port, "OK^Starting^Corrupt", kTicks4s);
  switch (answer) {
    case 1:
      host.LogEvent(host.Text(CatalogueRow::kInCommandMode));
      state.BootLoaderAnswered = 0;
      break;
    case 2:
      platform::Delay(800);
      host.LogEvent(host.Text(CatalogueRow::kStartingModemCode));
      state.BootLoaderAnswered = 1;
      break;
    case 3:
      host.LogEvent(host.Text(CatalogueRow::kCodeCorrupt));
      state.BootLoaderAnswered = 1;
      break;
    default:
      host.LogEvent(host.Text(CatalogueRow::kNotResponding));
      state.BootLoaderAnswered = 0;
      break;
  }
  return answer;
}

void RewriteNvramTemplates(ModemHost& host) {
  platform::SerialPort& port = host.Port();
  platform::Delay(200);
  try {
    port.SetOpen(true);
    platform::Delay(500);
    SendCommand(port, "AT&F1S0=0&W&F2S0=0&W1YZ\r");
    platform::Delay(500);
  } catch (const platform::ComPortError&) {
    host.LogEvent(host.Text(CatalogueRow::kCannotOpenPort));
  }
}

}  // namespace zan
