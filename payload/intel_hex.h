// A checker for Intel HEX texts as the modem's boot loader takes them: every record well formed,
// its byte count and checksum right, and one end record as the last record. The checker also
// gives the text back with CR LF line ends, the form the boot loader is sent.
#pragma once

#include <cstddef>
#include <string>

namespace zan {

struct IntelHexCheck {
  bool ok = false;
  std::size_t line = 0;    // the first bad line, counted from 1 (when not ok)
  std::string reason;      // what is wrong with it (when not ok)
  std::string normalised;  // the records, each followed by CR LF (when ok)
  std::size_t records = 0;
};

// Lines may end in LF or CR LF; the last line may lack its line end. Nothing but records is
// allowed: no empty lines, spaces or text behind the end record.
IntelHexCheck CheckIntelHex(const std::string& text);

}  // namespace zan
