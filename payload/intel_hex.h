// A checker for Intel HEX texts by the rule of the modem's boot loader: every record well formed,
// its byte count and checksum right, and an end record. What the boot loader passes over is no
// damage: blank lines, spaces and tabs at a line's end, line ends of a bare LF, and blank lines or
// a Ctrl-Z behind the end record. The text itself is never changed: it goes to the boot loader
// as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zan {

// One kind of line the boot loader passes over, as found in a text.
struct IntelHexNote {
  enum class Kind {
    kBlankLine,       // an empty line, or one of spaces and tabs, between records
    kTrailingBlanks,  // spaces or tabs behind a record
    kBareLineFeed,    // a line that ends in LF without CR
    kAfterEnd,        // blank lines or a Ctrl-Z behind the end record
  };
  Kind kind = Kind::kBlankLine;
  std::size_t first_line = 0;  // counted from 1
  std::size_t lines = 0;       // how many lines have it
};

struct IntelHexCheck {
  bool ok = false;
  std::size_t line = 0;  // the first bad line, counted from 1 (when not ok)
  std::string reason;    // what is wrong with it (when not ok)
  std::size_t records = 0;
  // The kinds of skipped lines found up to the end (or up to the bad line), in the order of
  // IntelHexNote::Kind; a kind that does not occur has no entry.
  std::vector<IntelHexNote> notes;
};

// A record is damaged by a character that has no place in it, an odd number of digits, a byte
// count that does not match, a wrong checksum or an unknown type; a text without an end record,
// or with anything but blank lines and one Ctrl-Z behind it, is refused too.
IntelHexCheck CheckIntelHex(const std::string& text);

// "blank line", "spaces or tabs at the end of a record", ... for a warning (English).
const char* IntelHexNoteText(IntelHexNote::Kind kind);

}  // namespace zan
