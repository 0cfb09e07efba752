#include "modem/port_scan.h"

#include <string>

#include "modem/command_channel.h"
#include "modem/host.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zan {

namespace {

ProbeReason ReasonOf(const platform::ComPortError& error) {
  switch (error.kind()) {
    case platform::ComPortError::Kind::kNoSuchDevice:
      return ProbeReason::kNoSuchDevice;
    case platform::ComPortError::Kind::kNotSerial:
      return ProbeReason::kNotSerial;
    case platform::ComPortError::Kind::kPermissionDenied:
      return ProbeReason::kPermissionDenied;
    case platform::ComPortError::Kind::kBusy:
      return ProbeReason::kBusy;
    case platform::ComPortError::Kind::kGone:
    case platform::ComPortError::Kind::kTransmitOverflow:
      break;
  }
  return ProbeReason::kPortFailed;
}

// The guarded part of the probe: open, "AT", the boot loader's start request, "ATI3".
void Exchange(ModemHost& host, int n) {
  platform::SerialPort& port = host.Port();
  RunState& state = host.State();
  const std::string digit = std::to_string(n) + ".";

  port.SetOpen(true);
  SendCommand(port, "AT\r");
  switch (WaitForAnswer(port, "OK^Boot>", kTicks2s)) {
    case 1:
      host.LogEvent(host.Text(CatalogueRow::kDeviceOnCom) + digit);
      state.PortAnswered[n] = 1;
      break;
    case 2:
      host.LogEvent(host.Text(CatalogueRow::kFlashModeResetting) + digit);
      platform::Delay(100);
      SendCommand(port, "ATGM\r");
      switch (WaitForAnswer(port, "Starting Modem Code^Corrupt^Missing", kTicks4s)) {
        case 1:
          platform::Delay(800);
          state.PortAnswered[n] = 1;
          break;
        case 2:
          host.LogEvent(host.Text(CatalogueRow::kCodeCorruptOnCom));
          state.PortAnswered[n] = 1;
          state.CodeDamaged[n] = 1;
          break;
        case 3:
          host.LogEvent(host.Text(CatalogueRow::kCodeMissingOnCom));
          state.PortAnswered[n] = 1;
          state.CodeDamaged[n] = 1;
          break;
        default:
          host.Reasons().Port[n] = ProbeReason::kNoStartAnswer;
          break;
      }
      break;
    default:
      host.LogEvent(host.Text(CatalogueRow::kNoDeviceOnCom) + digit);
      state.PortAnswered[n] = 0;
      host.SetRowText(n, host.Text(CatalogueRow::kNoModemFound));
      host.Reasons().Port[n] = ProbeReason::kNothingAnswered;
      break;
  }

  platform::Delay(100);

  if (state.PortAnswered[n] != 1) {
    return;
  }
  const std::string& product = host.Config().Published.ATI3Response;
  SendCommand(port, "ATI3\r");
  const int answer = WaitForAnswer(port, product + "^Boot>", kTicks2s);
  if (answer == 1 || answer == 2) {
    host.SetRowText(n, product + host.Text(CatalogueRow::kModemFound));
    ++state.ModemsFound;
    host.TickBox(n);
    state.ModelMatched[n] = 1;
  } else if (answer == 0) {
    host.SetRowText(n, host.Text(CatalogueRow::kModemIsNotA) + product + ".");
    state.PortAnswered[n] = 0;
  }
  // 3 or more: only when the product text itself holds '^'; the row stays as it is.
}

}  // namespace

void ProbePort(ModemHost& host, int n) {
  platform::SerialPort& port = host.Port();
  port.SetComNumber(n);
  host.Reasons().Port[n] = ProbeReason::kNone;
  platform::Delay(300);
  try {
    Exchange(host, n);
  } catch (const platform::ComPortError& error) {
    host.SetRowText(n, host.Text(CatalogueRow::kNoModemFound));
    host.Reasons().Port[n] = ReasonOf(error);
  }
  port.SetOpen(false);
}

}  // namespace zan
