/*
 * Translates the event stream's enums to their written names and back. Both directions read the
 * same tables, in which a name's position is its enum value, so a name written by one function is
 * read back by its counterpart. The lookups share two templates: one indexes a table by value, the
 * other searches it by name.
 */
#include "engine/run_events.h"

#include <array>
#include <cstddef>

namespace zan {

namespace {

// One enum's names, in the order of its values.
template <typename Enum, std::size_t N>
const char* NameIn(const std::array<const char*, N>& names, Enum value) {
  const auto index = static_cast<std::size_t>(value);
  // A value past the table gives an empty string instead of reading outside it: 2 in the two-name
  // kinds table yields "".
  return index < N ? names[index] : "";
}

// Linear search with an exact, case-sensitive match: "main" is found at index 1 and becomes
// ImageKind::kMain, while "Main" gives nullopt. Enum cannot be deduced from the arguments, so
// callers spell it out.
template <typename Enum, std::size_t N>
std::optional<Enum> ValueIn(const std::array<const char*, N>& names, const std::string& name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) {
      return static_cast<Enum>(i);
    }
  }
  return std::nullopt;
}

// Each table must follow its enum's declaration order in run_events.h. A new enumerator needs its
// name at the same position and a larger size; raising the size alone leaves a null pointer at the
// end, which the search must not compare.
constexpr std::array<const char*, 2> kKinds = {"boot", "main"};
constexpr std::array<const char*, 4> kSources = {"option", "environment", "discovered", "none"};
constexpr std::array<const char*, 8> kFound = {"modem",     "other-product", "boot-loader",
                                               "nothing",   "busy",          "permission",
                                               "no-device", "not-serial"};
constexpr std::array<const char*, 9> kOutcomes = {"flashed",     "up-to-date", "not-needed",
                                                  "failed",      "no-modem",   "incompatible",
                                                  "interrupted", "found",      "error"};
constexpr std::array<const char*, 13> kReasons = {
    "none",          "boot-loader-said", "port-failed", "unplugged",  "busy",    "permission",
    "other-product", "nothing-answered", "no-device",   "not-serial", "country", "signal",
    "closed"};
constexpr std::array<const char*, 5> kFailures = {"none", "boot-loader", "hex-programming",
                                                  "port-failed", "unplugged"};
constexpr std::array<const char*, 7> kErrorKinds = {"port-failed", "unplugged",      "file", "busy",
                                                    "permission",  "not-selectable", "other"};
// Ordered as the alternatives of EventBody, whose count sets the size; reordering the variant
// means reordering these names too.
constexpr std::array<const char*, std::variant_size_v<EventBody>> kTypes = {
    "start", "port",  "state",     "log",     "progress", "country",
    "image", "error", "interrupt", "verdict", "bench",    "identify"};
// The empty first entry stands for kUnknown and keeps the other names aligned with their values.
constexpr std::array<const char*, 4> kCodeStates = {"", "ok", "corrupt", "missing"};
constexpr std::array<const char*, 4> kFits = {"fits", "other-product", "other-country", "no-modem"};

}  // namespace

const char* TypeName(const EventBody& body) {
  // The variant's index picks the name: a PortEvent is alternative 1, hence "port".
  return kTypes[body.index()];
}

const char* KindName(ImageKind kind) {
  return NameIn(kKinds, kind);
}
const char* SourceName(PortSource source) {
  return NameIn(kSources, source);
}
const char* FoundName(PortFound found) {
  return NameIn(kFound, found);
}
const char* OutcomeName(OutcomeKind outcome) {
  return NameIn(kOutcomes, outcome);
}
const char* ReasonName(OutcomeReason reason) {
  return NameIn(kReasons, reason);
}
const char* FailureName(ImageFailure failure) {
  return NameIn(kFailures, failure);
}
const char* ErrorKindName(ErrorKind kind) {
  return NameIn(kErrorKinds, kind);
}

const char* CodeStateName(CodeState code) {
  return NameIn(kCodeStates, code);
}
const char* FitName(IdentifyFit fit) {
  return NameIn(kFits, fit);
}

std::optional<ImageKind> KindFromName(const std::string& name) {
  return ValueIn<ImageKind>(kKinds, name);
}
// "none" is a name of its own here and gives PortSource::kNone; nullopt means that the name is
// unknown.
std::optional<PortSource> SourceFromName(const std::string& name) {
  return ValueIn<PortSource>(kSources, name);
}
std::optional<PortFound> FoundFromName(const std::string& name) {
  return ValueIn<PortFound>(kFound, name);
}
std::optional<OutcomeKind> OutcomeFromName(const std::string& name) {
  return ValueIn<OutcomeKind>(kOutcomes, name);
}
std::optional<OutcomeReason> ReasonFromName(const std::string& name) {
  return ValueIn<OutcomeReason>(kReasons, name);
}
std::optional<ImageFailure> FailureFromName(const std::string& name) {
  return ValueIn<ImageFailure>(kFailures, name);
}
std::optional<ErrorKind> ErrorKindFromName(const std::string& name) {
  return ValueIn<ErrorKind>(kErrorKinds, name);
}
std::optional<CodeState> CodeStateFromName(const std::string& name) {
  // Without this check an empty name would match the table's first entry and come back as
  // kUnknown. So kUnknown is written as "" but reads back as nullopt, unlike the other code
  // states.
  return name.empty() ? std::nullopt : ValueIn<CodeState>(kCodeStates, name);
}
std::optional<IdentifyFit> FitFromName(const std::string& name) {
  return ValueIn<IdentifyFit>(kFits, name);
}

}  // namespace zan
