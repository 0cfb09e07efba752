/*
 * Validates an Intel HEX text and rebuilds it with uniform line ends. CheckIntelHex splits off one
 * line at a time and passes it to CheckRecord, whose empty reason means a good record and whose
 * type output shows when the end record has come. The first bad line stops the check; normalised
 * is handed over only on success.
 */
#include "payload/intel_hex.h"

#include <vector>

namespace zan {

namespace {

constexpr int kEndOfFile = 0x01;
constexpr int kHighestType = 0x05;

int HexValue(char c) {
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

std::string Hex2(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// The reason a record is bad, or empty when it is a good one. type receives its record type.
std::string CheckRecord(const std::string& record, int& type) {
  if (record.empty()) {
    return "empty line";
  }
  if (record[0] != ':') {
    return "a record must begin with ':'";
  }
  std::vector<unsigned> bytes;
  for (std::size_t i = 1; i < record.size(); i += 2) {
    const int high = HexValue(record[i]);
    const int low = i + 1 < record.size() ? HexValue(record[i + 1]) : -1;
    // low is -1 for a missing digit as well as for a bad one; the size test separates them, so a
    // missing digit falls through to the odd-number message.
    if (high < 0 || (i + 1 < record.size() && low < 0)) {
      const std::size_t at = high < 0 ? i : i + 1;
      return "unexpected character at column " + std::to_string(at + 1);
    }
    if (low < 0) {
      return "odd number of hex digits";
    }
    bytes.push_back(static_cast<unsigned>(high * 16 + low));
  }
  // A record without data still has five bytes: count, two address bytes, type and checksum, as in
  // ":00000001FF".
  if (bytes.size() < 5) {
    return "record too short";
  }
  const unsigned count = bytes[0];
  if (bytes.size() != count + 5) {
    return "byte count " + Hex2(count) + " does not match the " + std::to_string(bytes.size() - 5) +
           " data bytes";
  }
  type = static_cast<int>(bytes[3]);
  if (type > kHighestType) {
    return "unknown record type " + Hex2(bytes[3]);
  }
  // Indexed by type, which the test above limits to 0 to 5. The -1 for type 0 leaves its data
  // count free.
  static const int kFixedCount[] = {-1, 0, 2, 4, 2, 4};
  if (kFixedCount[type] >= 0 && count != static_cast<unsigned>(kFixedCount[type])) {
    return "record type " + Hex2(bytes[3]) + " must carry " + std::to_string(kFixedCount[type]) +
           " data bytes";
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    sum += bytes[i];
  }
  // The checksum brings the sum of the whole record to 0 modulo 256. In ":00000001FF" the sum is
  // 1, so 0xFF is expected; the outer mask turns 0x100 into 0 when the sum's low byte is 0.
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  if (bytes.back() != expected) {
    return "checksum " + Hex2(bytes.back()) + " should be " + Hex2(expected);
  }
  return {};
}

}  // namespace

IntelHexCheck CheckIntelHex(const std::string& text) {
  IntelHexCheck result;
  std::size_t line = 0;
  std::size_t start = 0;
  bool ended = false;
  std::string normalised;
  normalised.reserve(text.size() + text.size() / 40);
  while (start < text.size()) {
    ++line;
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string record = text.substr(start, end - start);
    if (!record.empty() && record.back() == '\r') {
      record.pop_back();
    }
    start = next;
    // Tested before CheckRecord, so even a well-formed record after the end record is refused. A
    // final line end starts no further line.
    if (ended) {
      result.line = line;
      result.reason = "text after the end record";
      return result;
    }
    int type = -1;
    const std::string reason = CheckRecord(record, type);
    if (!reason.empty()) {
      result.line = line;
      result.reason = reason;
      return result;
    }
    ended = type == kEndOfFile;
    normalised += record;
    normalised += "\r\n";
    ++result.records;
  }
  if (!ended) {
    result.line = line + 1;
    result.reason = "no end record";
    return result;
  }
  result.ok = true;
  result.normalised = std::move(normalised);
  return result;
}

}  // namespace zan
