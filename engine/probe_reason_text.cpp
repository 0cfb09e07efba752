#include "engine/probe_reason_text.h"

#include "payload/own_texts.h"

namespace zan {

std::string ProbeReasonText(ProbeReason reason) {
  switch (reason) {
    case ProbeReason::kNone:
      return {};
    case ProbeReason::kNoSuchDevice:
      return Say1252(OwnText::kProbeNoSuchDevice);
    case ProbeReason::kNotSerial:
      return Say1252(OwnText::kProbeNotSerial);
    case ProbeReason::kPermissionDenied:
      return PermissionReasonText(std::nullopt, std::nullopt);
    case ProbeReason::kBusy:
      return Say1252(OwnText::kProbeBusy);
    case ProbeReason::kPortFailed:
      return Say1252(OwnText::kReasonPortFailed);
    case ProbeReason::kNothingAnswered:
      return Say1252(OwnText::kReasonNothingAnswered);
    case ProbeReason::kNoStartAnswer:
      return Say1252(OwnText::kProbeBootLoader);
  }
  return {};
}

std::string PortErrorText(const platform::ComPortError& error) {
  using Kind = platform::ComPortError::Kind;
  const std::string port = std::to_string(error.com_number());
  const std::string where =
      error.device().empty() ? "COM" + port : Say(OwnText::kPortAndDevice, {port, error.device()});
  // The system's own words are English: the other languages say the whole of it in theirs.
  const std::string detail =
      error.detail().empty() || TextLanguage() != 1 ? std::string() : " (" + error.detail() + ")";
  OwnText text = OwnText::kPortErrorGone;
  switch (error.kind()) {
    case Kind::kNoSuchDevice:
      text = OwnText::kPortErrorNoSuchDevice;
      break;
    case Kind::kNotSerial:
      text = OwnText::kPortErrorNotSerial;
      break;
    case Kind::kPermissionDenied:
      text = OwnText::kPortErrorPermission;
      break;
    case Kind::kBusy:
      text = OwnText::kPortErrorBusy;
      break;
    case Kind::kGone:
      text = OwnText::kPortErrorGone;
      break;
    case Kind::kTransmitOverflow:
      text = OwnText::kPortErrorOverflow;
      break;
  }
  return Say(text, {where, detail});
}

std::string ComSourceWord(platform::ComSource source) {
  switch (source) {
    case platform::ComSource::kOption:
      return Say(OwnText::kSourceOption);
    case platform::ComSource::kEnvironment:
      return Say(OwnText::kSourceEnvironment);
    case platform::ComSource::kDiscovered:
      return Say(OwnText::kSourceDiscovered);
    case platform::ComSource::kLegacy:
      return Say(OwnText::kSourceLegacy);
    case platform::ComSource::kNone:
      break;
  }
  return Say(OwnText::kSourceNone);
}

std::string PermissionReasonText(const std::optional<std::string>& owner,
                                 const std::optional<std::string>& group) {
  if (!owner || !group) {
    return Say1252(OwnText::kReasonPermissionAsk);
  }
  if (*group == "dialout") {
    return Say1252(OwnText::kReasonPermissionDialout, {*owner, *group});
  }
  return Say1252(OwnText::kReasonPermissionOwner, {*owner, *group, *owner});
}

}  // namespace zan
