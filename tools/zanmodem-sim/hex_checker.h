#pragma once

#include <cstddef>
#include <string>

namespace zan::sim {

// Checks Intel HEX text one character at a time, the way the boot loader does while it
// programs: every record is ':' followed by hex pairs (byte count, address, type, data,
// checksum) and ends at its line end, LF or CR LF. Blank lines between records are skipped, and
// so are spaces and tabs behind a record; anything else outside a record, a blank inside one or
// a carriage return without its line feed is a fault. Behind the end record the boot loader passes
// over blanks, line ends and one Ctrl-Z.
class HexChecker {
 public:
  enum class Step {
    kNone,       // inside a record or between records
    kRecord,     // a record (valid or not) has just ended
    kEndRecord,  // a valid end record (type 01) has just ended
  };

  Step Feed(char c);
  // After the end record: whether c is one the boot loader passes over there (a blank, a line
  // end, the first Ctrl-Z). Anything else is no longer part of the image.
  bool SkippedAfterEnd(char c);

  // Records seen so far, valid or not.
  std::size_t records() const { return records_; }
  bool valid() const { return fault_.empty(); }
  // The first fault found, as "record N: reason"; empty while all is well.
  const std::string& fault() const { return fault_; }

 private:
  void NoteFault(const std::string& reason);
  std::string CheckRecord() const;

  static constexpr std::size_t kMaxRecordChars = 1 + 2 * (5 + 255);
  static constexpr char kCtrlZ = '\x1A';

  std::string record_;
  bool in_record_ = false;
  bool overlong_ = false;
  bool trailing_blanks_ = false;  // blanks behind the record's digits
  bool blanks_on_line_ = false;   // blanks on the line so far, outside a record
  bool ctrl_z_seen_ = false;
  bool after_cr_ = false;  // the last character was a carriage return
  std::size_t records_ = 0;
  std::string fault_;
};

}  // namespace zan::sim
