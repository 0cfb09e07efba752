#include "engine/verdict.h"

#include "payload/terminal_text.h"
#include "platform/places.h"

namespace zan {

std::string PortAndDevice(int port) {
  const std::string device = port >= 1 && port <= 4 ? platform::ComDevicePath(port) : "";
  return "COM" + std::to_string(port) + " (" + (device.empty() ? "no device" : device) + ")";
}

Verdict ClosingVerdict(const RunOutcome& outcome) {
  Verdict verdict;
  verdict.exit_status = outcome.exit_status;
  // Paths, the release's product text and error texts come from outside: the verdict is one
  // line that moves no cursor.
  verdict.text = EscapeControlBytes(OutcomeText(outcome));
  return verdict;
}

Verdict Verdict::NotSelectable(int port) {
  Verdict verdict;
  verdict.exit_status = kError;
  verdict.text = EscapeControlBytes(PortAndDevice(port)) +
                 " has no modem that can be flashed; nothing was done";
  return verdict;
}

}  // namespace zan
