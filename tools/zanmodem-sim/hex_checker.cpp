#include "tools/zanmodem-sim/hex_checker.h"

#include <vector>

namespace zan::sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

void HexChecker::NoteFault(const std::string& reason) {
  if (fault_.empty()) {
    fault_ = "record " + std::to_string(records_) + ": " + reason;
  }
}

std::string HexChecker::CheckRecord() const {
  if (overlong_) {
    return "record too long";
  }
  const std::size_t digits = record_.size() - 1;  // after the ':'
  if (digits % 2 != 0) {
    return "odd number of hex digits";
  }
  std::vector<int> bytes;
  // Index 0 is the ':', so pairs start at 1; a ':' inside a record fails here as no hex digit.
  for (std::size_t i = 1; i + 1 < record_.size(); i += 2) {
    const int high = HexDigit(record_[i]);
    const int low = HexDigit(record_[i + 1]);
    if (high < 0 || low < 0) {
      return "not a hex digit";
    }
    bytes.push_back(high * 16 + low);
  }
  if (bytes.size() < 5) {
    return "too short";
  }
  const std::size_t count = static_cast<std::size_t>(bytes[0]);
  if (bytes.size() != count + 5) {
    return "byte count does not match the data";
  }
  // The checksum brings the sum to a multiple of 256: ":00000001FF" gives 0x01 + 0xFF = 0x100.
  int sum = 0;
  for (int b : bytes) {
    sum += b;
  }
  if ((sum & 0xFF) != 0) {
    return "bad checksum";
  }
  const int type = bytes[3];
  switch (type) {
    case 0x00:
      return "";
    case 0x01:
      return count == 0 ? "" : "end record with data";
    case 0x02:
    case 0x04:
      return count == 2 ? "" : "address record of the wrong length";
    case 0x03:
    case 0x05:
      return count == 4 ? "" : "start address record of the wrong length";
    default:
      return "unknown record type";
  }
}

HexChecker::Step HexChecker::Feed(char c) {
  const bool line_end = c == '\r' || c == '\n';
  const bool blank = c == ' ' || c == '\t';
  // A line ends in LF or CR LF: a carriage return of its own is no line end but a bad character.
  if (after_cr_ && c != '\n') {
    NoteFault("carriage return without line feed");
  }
  after_cr_ = c == '\r';
  if (!in_record_) {
    if (line_end) {
      blanks_on_line_ = false;
    } else if (blank) {
      blanks_on_line_ = true;  // a blank line, unless a record follows on it
    } else if (c == ':') {
      in_record_ = true;
      overlong_ = false;
      trailing_blanks_ = false;
      record_.assign(1, c);
      ++records_;
      if (blanks_on_line_) {
        NoteFault("blanks in front of a record");
      }
    } else {
      NoteFault("stray character between records");
    }
    return Step::kNone;
  }
  if (blank) {
    trailing_blanks_ = true;  // passed over at the end of the line
    return Step::kNone;
  }
  if (!line_end && c != kCtrlZ) {
    if (trailing_blanks_) {
      trailing_blanks_ = false;
      NoteFault("blank inside a record");
    }
    if (record_.size() < kMaxRecordChars) {
      record_.push_back(c);
    } else {
      overlong_ = true;
    }
    return Step::kNone;
  }
  in_record_ = false;
  blanks_on_line_ = false;
  const std::string reason = CheckRecord();
  if (!reason.empty()) {
    NoteFault(reason);
    return Step::kRecord;
  }
  // The type byte sits at digits 7 and 8.
  const bool end_record = record_[7] == '0' && record_[8] == '1';
  if (c == kCtrlZ) {
    // A Ctrl-Z ends the text: right behind the end record it is the one passed over there.
    if (!end_record) {
      NoteFault("Ctrl-Z before the end record");
      return Step::kRecord;
    }
    ctrl_z_seen_ = true;
  }
  return end_record ? Step::kEndRecord : Step::kRecord;
}

bool HexChecker::SkippedAfterEnd(char c) {
  if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
    return true;
  }
  if (c == kCtrlZ && !ctrl_z_seen_) {
    ctrl_z_seen_ = true;
    return true;
  }
  return false;
}

}  // namespace zan::sim
