/*
 * Reports what a scan of COM1 to COM4 found and whether this release fits each modem, without
 * starting a flash run. During the scan, log lines are passed on to the output. When the scan or
 * the run ends, Report rebuilds the four rows from the recorded events and the engine's state,
 * asks matching modems for their country, and records and prints the rows. Decide then condenses
 * them into one verdict, whose status goes out with Finished. The flag ended_ is shared by Report
 * and EndInterrupted, so a run gets one verdict from either of them.
 */
#include "terminal/identify_scan.h"

#include <algorithm>
#include <optional>
#include <variant>

#include "engine/engine.h"
#include "modem/identify.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/own_texts.h"
#include "payload/terminal_text.h"
#include "platform/places.h"

namespace zan {

namespace {

std::string FoundText(PortFound found) {
  switch (found) {
    case PortFound::kModem:
      return Say(OwnText::kIdFoundModem);
    case PortFound::kOtherProduct:
      return Say(OwnText::kIdFoundOther);
    case PortFound::kBootLoader:
      return Say(OwnText::kIdFoundBootLoader);
    case PortFound::kNothing:
      return Say(OwnText::kIdFoundNothing);
    case PortFound::kBusy:
      return Say(OwnText::kIdFoundBusy);
    case PortFound::kPermission:
      return Say(OwnText::kIdFoundPermission);
    case PortFound::kNoDevice:
      return Say(OwnText::kIdFoundNoDevice);
    case PortFound::kNotSerial:
      return Say(OwnText::kIdFoundNotSerial);
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new enumerator is not handled.
  return "";
}

std::string SourceText(PortSource source) {
  switch (source) {
    case PortSource::kOption:
      return Say(OwnText::kIdFromOption);
    case PortSource::kEnvironment:
      return Say(OwnText::kIdFromEnvironment);
    case PortSource::kDiscovered:
      return Say(OwnText::kIdFromDiscovery);
    case PortSource::kNone:
      break;
  }
  return Say(OwnText::kNoDevice);
}

std::string FitText(IdentifyFit fit) {
  switch (fit) {
    case IdentifyFit::kFits:
      return Say(OwnText::kIdFits);
    case IdentifyFit::kOtherProduct:
      return Say(OwnText::kIdOtherProduct);
    case IdentifyFit::kOtherCountry:
      return Say(OwnText::kIdOtherCountry);
    case IdentifyFit::kNoModem:
      break;
  }
  return Say(OwnText::kIdNoModem);
}

// A label of a row's lines ("  answered  "), its values lined up after the widest label.
std::string Label(OwnText label) {
  // The width is taken over all five labels in the current language, so the rows of every port
  // line up. With a widest label of 8, a label of 7 is followed by 3 spaces.
  std::size_t width = 0;
  for (const OwnText each : {OwnText::kIdAnswered, OwnText::kIdProduct, OwnText::kIdCountry,
                             OwnText::kIdState, OwnText::kIdRelease}) {
    width = std::max(width, ScreenWidth(Say(each)));
  }
  const std::string text = Say(label);
  return "  " + text + std::string(width + 2 - ScreenWidth(text), ' ');
}

// The reason a scan of one device found no modem there.
OutcomeReason NoModemReason(PortFound found) {
  // Decide asks for a reason when no row held a modem to judge; the last three cases carry no
  // reason for a missing modem and give kNone.
  switch (found) {
    case PortFound::kNothing:
      return OutcomeReason::kNothingAnswered;
    case PortFound::kBusy:
      return OutcomeReason::kBusy;
    case PortFound::kPermission:
      return OutcomeReason::kPermission;
    case PortFound::kNoDevice:
      return OutcomeReason::kNoDevice;
    case PortFound::kNotSerial:
      return OutcomeReason::kNotSerial;
    case PortFound::kModem:
    case PortFound::kOtherProduct:
    case PortFound::kBootLoader:
      break;
  }
  return OutcomeReason::kNone;
}

std::string Com(int n) {
  return "COM" + std::to_string(n);
}

}  // namespace

IdentifyScan::IdentifyScan(Engine& engine, Options options, std::FILE* out, std::FILE* err)
    : engine_(engine), options_(options), out_(out), err_(err) {
  connect(&engine_.Model(), &ControlsModel::logLineAdded, this, &IdentifyScan::OnLogLine);
  // With a modem found the sequencer rests after the scan; without one it ends.
  connect(&engine_, &Engine::ScanFinished, this, &IdentifyScan::Report);
  // Both signals lead to Report, and it does its work for the first one that arrives; ended_ turns
  // later calls into no-ops.
  connect(&engine_, &Engine::RunEnded, this, &IdentifyScan::Report);
}

void IdentifyScan::OnLogLine(int index) {
  const auto& lines = engine_.Model().LogLines();
  // With --json stdout belongs to the JSON objects, so the plain lines are left out.
  if (options_.json || index < 0 || static_cast<std::size_t>(index) >= lines.size()) {
    return;
  }
  std::fprintf(out_, "%s\n", TerminalLine(lines[static_cast<std::size_t>(index)]).c_str());
  // Flushed line by line, so that a reader on a pipe sees the scan as it goes.
  std::fflush(out_);
}

void IdentifyScan::ShowError(const std::string& text) {
  // The text arrives in Windows-1252 and is converted for the UTF-8 terminal.
  std::fprintf(err_, "zanflash-cli: %s\n", Win1252ToUtf8(text).c_str());
  std::fflush(err_);
}

void IdentifyScan::ShowRefusal(const std::string& text) {
  ShowError(text);
}

void IdentifyScan::CloseMainWindow() {
  // A request to close the window is taken as the end of the scan, so the report still comes out.
  Report();
}

void IdentifyScan::EndInterrupted() {
  // After a finished report the verdict is already recorded and nothing is added. Otherwise
  // setting the flag keeps a later Report from adding a second one.
  if (!ended_) {
    ended_ = true;
    engine_.Recorder().AddVerdict();
  }
}

// The arrays are indexed by COM number, which leaves element 0 unused. One fitting modem is enough
// for success, whatever the other ports hold.
IdentifyScan::Closing IdentifyScan::Decide(const std::array<IdentifyEvent, 5>& rows,
                                           const std::array<bool, 5>& has_device) {
  Closing closing;
  std::string fitting;
  std::string refused;
  bool other_country = false;
  int devices = 0;
  int only_device = 0;
  for (int n = 1; n <= 4; ++n) {
    const IdentifyEvent& row = rows[static_cast<std::size_t>(n)];
    if (has_device[static_cast<std::size_t>(n)]) {
      ++devices;
      only_device = n;
    }
    if (row.fits == IdentifyFit::kFits) {
      fitting += (fitting.empty() ? "" : ", ") + Com(n);
      // The first fitting port becomes the verdict's row and replaces a port chosen earlier for
      // not fitting. With COM1 from another country and COM2 and COM3 fitting, the row goes from 1
      // to 2 and stays there, and the message names COM2 and COM3.
      if (closing.row == 0 || closing.exit_status != kExitFits) {
        closing.row = n;
      }
      closing.exit_status = kExitFits;
    } else if (row.fits == IdentifyFit::kOtherProduct || row.fits == IdentifyFit::kOtherCountry) {
      other_country = other_country || row.fits == IdentifyFit::kOtherCountry;
      refused += (refused.empty() ? "" : ", ") + Say(row.fits == IdentifyFit::kOtherCountry
                                                         ? OwnText::kIdIsOtherCountry
                                                         : OwnText::kIdIsOtherProduct,
                                                     {Com(n)});
      if (closing.row == 0) {
        closing.row = n;
        closing.exit_status = kExitNotFit;
      }
    }
  }
  if (closing.exit_status == kExitFits) {
    closing.outcome = OutcomeKind::kFound;
    closing.message = Say(OwnText::kIdFitsOn, {fitting});
  } else if (closing.exit_status == kExitNotFit) {
    closing.outcome = OutcomeKind::kIncompatible;
    // If refused modems differ in their reasons, the country outweighs the product; the message
    // still lists each port with its own reason.
    closing.reason = other_country ? OutcomeReason::kCountry : OutcomeReason::kOtherProduct;
    closing.message = Say(OwnText::kIdFitsNone, {refused});
  } else {
    closing.outcome = OutcomeKind::kNoModem;
    // A single device has one clear reason for the missing modem. With several, the reasons may
    // differ, so none is singled out.
    if (devices == 1) {
      closing.reason = NoModemReason(rows[static_cast<std::size_t>(only_device)].found);
    }
    closing.message = Say(OwnText::kIdNoModemFound);
  }
  return closing;
}

void IdentifyScan::PrintRow(int n, const IdentifyEvent& row) {
  const std::string device = engine_.ComMapping().DevicePath(n);
  std::fprintf(err_, "%s  %s  (%s)\n", Com(n).c_str(), device.empty() ? "-" : device.c_str(),
               SourceText(row.source).c_str());
  std::fprintf(err_, "%s%s\n", Label(OwnText::kIdAnswered).c_str(), FoundText(row.found).c_str());
  if (row.product) {
    std::fprintf(err_, "%s%s\n", Label(OwnText::kIdProduct).c_str(),
                 EscapeControlBytes(Win1252ToUtf8(*row.product)).c_str());
  }
  if (row.country_code) {
    // A code without a name is shown with a note that it is not in the table.
    std::fprintf(err_, "%s%s %s\n", Label(OwnText::kIdCountry).c_str(),
                 EscapeControlBytes(*row.country_code).c_str(),
                 row.country_name.empty() ? Say(OwnText::kIdNotInTable).c_str()
                                          : Win1252ToUtf8(row.country_name).c_str());
  }
  // The boot loader is tested first, because a modem resting there does not run its code. Unless
  // the code was reported corrupt or missing, the row says that it was not started.
  if (row.boot_loader) {
    const OwnText state = row.code == CodeState::kCorrupt   ? OwnText::kIdCodeCorrupt
                          : row.code == CodeState::kMissing ? OwnText::kIdCodeMissing
                                                            : OwnText::kIdNotStarted;
    std::fprintf(err_, "%s%s\n", Label(OwnText::kIdState).c_str(), Say(state).c_str());
  } else if (row.code == CodeState::kOk) {
    std::fprintf(err_, "%s%s\n", Label(OwnText::kIdState).c_str(),
                 Say(OwnText::kIdCodeRuns).c_str());
  }
  std::fprintf(err_, "%s%s\n", Label(OwnText::kIdRelease).c_str(), FitText(row.fits).c_str());
  if (row.boot_loader && row.fits == IdentifyFit::kOtherCountry) {
    // The blanks are as wide as a label, so this line continues the release line above it.
    std::fprintf(err_, "%s%s\n", std::string(ScreenWidth(Label(OwnText::kIdRelease)), ' ').c_str(),
                 Say(OwnText::kIdBootLoaderCountry).c_str());
  }
}

void IdentifyScan::Report() {
  if (ended_) {
    return;
  }
  ended_ = true;
  engine_.Timer1().stop();
  const RunState& state = engine_.State();
  std::array<IdentifyEvent, 5> rows{};
  std::array<bool, 5> has_device{};
  std::array<std::optional<std::string>, 5> devices;

  // What each probe found, and what its boot loader said of the code: the lines it logged come
  // just before the port's own event.
  CodeState said = CodeState::kUnknown;
  // The remark about the code is held in said until the next port event, which takes it over. A
  // log line about corrupt code followed by the event of row 2 marks row 2 corrupt, and the reset
  // afterwards keeps the remark from sticking to row 3.
  for (const RunEvent& event : engine_.Recorder().Events()) {
    if (const auto* line = std::get_if<LogLineEvent>(&event.body)) {
      if (line->catalogue_row == static_cast<int>(CatalogueRow::kCodeCorruptOnCom)) {
        said = CodeState::kCorrupt;
      } else if (line->catalogue_row == static_cast<int>(CatalogueRow::kCodeMissingOnCom)) {
        said = CodeState::kMissing;
      }
    } else if (const auto* port = std::get_if<PortEvent>(&event.body)) {
      if (event.row >= 1 && event.row <= 4) {
        IdentifyEvent& row = rows[static_cast<std::size_t>(event.row)];
        row.source = port->source;
        row.found = port->found;
        row.product = port->product;
        row.code = said;
      }
      said = CodeState::kUnknown;
    }
  }

  platform::SerialPort& port = engine_.Port();
  for (int n = 1; n <= 4; ++n) {
    const auto at = static_cast<std::size_t>(n);
    IdentifyEvent& row = rows[at];
    const std::string device = engine_.ComMapping().DevicePath(n);
    has_device[at] = !device.empty();
    if (has_device[at]) {
      devices[at] = device;
    }
    // The engine's arrays are indexed by COM number, like rows.
    const bool matched = state.ModelMatched[at] == 1;
    if (state.CodeDamaged[at] == 1) {
      // Its boot loader took the product request for a command of its own: no product text.
      row.found = PortFound::kBootLoader;
      row.boot_loader = true;
      row.product.reset();
    } else if (row.found == PortFound::kBootLoader) {
      row.boot_loader = true;  // it did not answer the request to start its code
    } else if (row.found == PortFound::kModem) {
      row.code = CodeState::kOk;
    }
    // A modem in its boot loader is not asked for its country, so its country_code stays empty.
    if (matched && !row.boot_loader) {
      try {
        port.SetComNumber(n);
        row.country_code = QueryCountry(port);
      } catch (const platform::ComPortError&) {
        // A port that fails leaves the country unknown; the scan goes on with the next row.
        row.country_code.reset();
      }
      // Closes the port after a failed query too, before the next row uses the same port object.
      port.SetOpen(false);
      // An unknown code gives index -1, which must not reach CountryNames; the name stays empty
      // instead.
      const int index = row.country_code ? CountryIndexOf(*row.country_code) : -1;
      row.country_name = index >= 0 ? CountryNames[index] : "";
    }
    // A flash run would check the country of a modem the scan offers, and go on or refuse it.
    if (matched) {
      // The country may be absent here, after a failed query or in a boot loader; CountryAccepted
      // decides that case as well.
      row.fits = CountryAccepted(row.country_code, engine_.Config().TrailerConfig.Countries)
                     ? IdentifyFit::kFits
                     : IdentifyFit::kOtherCountry;
    } else {
      row.fits = row.found == PortFound::kOtherProduct ? IdentifyFit::kOtherProduct
                                                       : IdentifyFit::kNoModem;
    }
  }

  for (int n = 1; n <= 4; ++n) {
    const auto at = static_cast<std::size_t>(n);
    // All four rows are recorded, also those without a device; --quiet suppresses only the
    // printing. They come before the verdict, which is to be the last event.
    engine_.Recorder().Add(n, devices[at], rows[at]);
    if (!options_.quiet) {
      PrintRow(n, rows[at]);
    }
  }
  const Closing closing = Decide(rows, has_device);
  VerdictEvent verdict;
  verdict.outcome = closing.outcome;
  verdict.reason = closing.reason;
  verdict.message = closing.message;
  verdict.exit_status = closing.exit_status;
  // Row 0 means that no port stands for the result, so the verdict is recorded without a port and
  // device.
  if (closing.row != 0) {
    engine_.Recorder().Add(closing.row, devices[static_cast<std::size_t>(closing.row)],
                           std::move(verdict));
  } else {
    engine_.Recorder().Add(std::move(verdict));
  }
  // Printed even with --quiet, which leaves the verdict line in place.
  std::fprintf(err_, "zanflash-cli: %s\n", closing.message.c_str());
  std::fflush(err_);
  // Sent last, since the receiver ends the event loop with this status.
  emit Finished(closing.exit_status);
}

}  // namespace zan
