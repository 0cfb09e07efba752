// What the modem steps need of the program around them: the run's configuration, the run state,
// the event log and the port rows. The application implements it; tests drive the steps through
// a small implementation of their own.
#pragma once

#include <cstdint>
#include <string>

#include "modem/probe_reason.h"
#include "modem/run_state.h"
#include "payload/catalogue.h"
#include "payload/config.h"

namespace zan {

namespace platform {
class SerialPort;
}

class ModemHost {
 public:
  virtual ~ModemHost() = default;

  // What the release and the command line said; the steps only read it.
  virtual const RunConfig& Config() const = 0;
  virtual RunState& State() = 0;
  virtual platform::SerialPort& Port() = 0;
  // Why each probed port gave no modem (written by the port scan, read by the front ends).
  virtual ProbeReasons& Reasons() = 0;
  // The catalogue's row in the run's language.
  std::string Text(CatalogueRow row) const { return CatalogueText(row, Config().LanguageIndex); }
  // Appends one line (Windows-1252) to the event log.
  virtual void LogEvent(const std::string& text) = 0;
  // Sets the result text of port row n (1 to 4).
  virtual void SetRowText(int n, const std::string& text) = 0;
  // Ticks the check box of row n; the box's click rule unticks the others.
  virtual void TickBox(int n) = 0;
};

}  // namespace zan
