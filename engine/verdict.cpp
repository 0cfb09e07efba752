#include "engine/verdict.h"

#include "payload/own_texts.h"
#include "payload/terminal_text.h"

namespace zan {

std::string PortAndDevice(int port, const std::string& device) {
  return Say(OwnText::kPortAndDevice,
             {std::to_string(port), device.empty() ? Say(OwnText::kNoDevice) : device});
}

Verdict ClosingVerdict(const RunOutcome& outcome) {
  Verdict verdict;
  verdict.exit_status = outcome.exit_status;
  // Paths, the release's product text and error texts come from outside: the verdict is one
  // line that moves no cursor.
  verdict.text = EscapeControlBytes(OutcomeText(outcome));
  return verdict;
}

Verdict Verdict::NotSelectable(int port, const std::string& device) {
  Verdict verdict;
  verdict.exit_status = kError;
  verdict.text =
      Say(OwnText::kPortNotSelectable, {EscapeControlBytes(PortAndDevice(port, device))});
  return verdict;
}

}  // namespace zan
