// zanpack's Intel HEX checker on any text, against the rules written out plainly: the text ends
// at its first Ctrl-Z, behind which only blanks and line ends may stand; lines end in LF or CR LF
// (the last may lack it), spaces and tabs at a line's end do not count, and blank lines are
// passed over; every other line is ':' and pairs of hex digits, at least five bytes, the first
// the count of data bytes between address and type and checksum, a type of 0 to 5 with the fixed
// counts of types 1 to 5 (0, 2, 4, 2, 4), all bytes adding up to 0 modulo 256; an end record
// (type 1) comes, and only blank lines (and the Ctrl-Z) behind it.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "payload/intel_hex.h"

namespace {

struct PlainVerdict {
  bool ok = false;
  std::size_t line = 0;
  std::size_t records = 0;
};

int Digit(char c) {
  const std::string digits = "0123456789abcdef";
  const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
  const std::size_t at = digits.find(lower);
  return at == std::string::npos || c == '\0' ? -1 : static_cast<int>(at);
}

// The record's type, or -1 when the line is no good record.
int RecordType(const std::string& line) {
  if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0) {
    return -1;
  }
  std::vector<int> bytes;
  for (std::size_t i = 1; i < line.size(); i += 2) {
    const int high = Digit(line[i]);
    const int low = Digit(line[i + 1]);
    if (high < 0 || low < 0) {
      return -1;
    }
    bytes.push_back(high * 16 + low);
  }
  const int count = bytes[0];
  const int type = bytes[3];
  if (static_cast<std::size_t>(count) + 5 != bytes.size() || type > 5) {
    return -1;
  }
  const int fixed[] = {-1, 0, 2, 4, 2, 4};
  if (fixed[type] >= 0 && count != fixed[type]) {
    return -1;
  }
  int sum = 0;
  for (const int b : bytes) {
    sum += b;
  }
  return sum % 256 == 0 ? type : -1;
}

PlainVerdict PlainCheck(const std::string& text) {
  const std::size_t ctrl_z = text.find('\x1A');
  const std::string body = text.substr(0, ctrl_z);
  std::vector<std::string> lines(1);
  for (const char c : body) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  if (ctrl_z == std::string::npos && lines.back().empty()) {
    lines.pop_back();  // no line after the last line end
  }
  PlainVerdict verdict;
  bool ended = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (line.empty()) {
      continue;
    }
    const int type = ended ? -1 : RecordType(line);
    if (type < 0) {
      verdict.line = i + 1;
      return verdict;
    }
    ended = type == 1;
    ++verdict.records;
  }
  if (ctrl_z != std::string::npos) {
    std::size_t line = lines.size();
    if (!ended) {
      verdict.line = line;
      return verdict;
    }
    for (std::size_t at = ctrl_z + 1; at < text.size(); ++at) {
      const char c = text[at];
      if (c == '\n') {
        ++line;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        verdict.line = line;
        return verdict;
      }
    }
  }
  if (!ended) {
    verdict.line = lines.size() + 1;
    return verdict;
  }
  verdict.ok = true;
  return verdict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zan::IntelHexCheck check = zan::CheckIntelHex(text);
  const PlainVerdict plain = PlainCheck(text);
  ZAN_FUZZ_CHECK(check.ok == plain.ok, std::string("the checker says ") +
                                           (check.ok ? "good" : "bad: " + check.reason) +
                                           ", the plain rules disagree");
  if (!check.ok) {
    ZAN_FUZZ_CHECK(check.line == plain.line, "the first bad line is " + std::to_string(check.line) +
                                                 ", by the plain rules " +
                                                 std::to_string(plain.line));
    ZAN_FUZZ_CHECK(!check.reason.empty(), "a bad text without a reason");
    return 0;
  }
  ZAN_FUZZ_CHECK(check.records == plain.records, std::to_string(check.records) +
                                                     " records, by the plain rules " +
                                                     std::to_string(plain.records));
  return 0;
}
