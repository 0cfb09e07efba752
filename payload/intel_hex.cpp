#include "payload/intel_hex.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "payload/own_texts.h"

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
    return Say(OwnText::kHexEmptyLine);
  }
  if (record[0] != ':') {
    return Say(OwnText::kHexNoColon);
  }
  std::vector<unsigned> bytes;
  for (std::size_t i = 1; i < record.size(); i += 2) {
    const int high = HexValue(record[i]);
    const int low = i + 1 < record.size() ? HexValue(record[i + 1]) : -1;
    if (high < 0 || (i + 1 < record.size() && low < 0)) {
      const std::size_t at = high < 0 ? i : i + 1;
      return Say(OwnText::kHexBadCharacter, {std::to_string(at + 1)});
    }
    if (low < 0) {
      return Say(OwnText::kHexOddDigits);
    }
    bytes.push_back(static_cast<unsigned>(high * 16 + low));
  }
  if (bytes.size() < 5) {
    return Say(OwnText::kHexTooShort);
  }
  const unsigned count = bytes[0];
  if (bytes.size() != count + 5) {
    return Say(OwnText::kHexCountMismatch, {Hex2(count), std::to_string(bytes.size() - 5)});
  }
  type = static_cast<int>(bytes[3]);
  if (type > kHighestType) {
    return Say(OwnText::kHexUnknownType, {Hex2(bytes[3])});
  }
  static const int kFixedCount[] = {-1, 0, 2, 4, 2, 4};
  if (kFixedCount[type] >= 0 && count != static_cast<unsigned>(kFixedCount[type])) {
    return Say(OwnText::kHexTypeCount, {Hex2(bytes[3]), std::to_string(kFixedCount[type])});
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    sum += bytes[i];
  }
  const unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
  if (bytes.back() != expected) {
    return Say(OwnText::kHexChecksum, {Hex2(bytes.back()), Hex2(expected)});
  }
  return {};
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Counts one line of a kind in the notes, which stay in the order of the kinds.
void Note(std::vector<IntelHexNote>& notes, IntelHexNote::Kind kind, std::size_t line) {
  auto at = notes.begin();
  while (at != notes.end() && at->kind < kind) {
    ++at;
  }
  if (at == notes.end() || at->kind != kind) {
    at = notes.insert(at, IntelHexNote{kind, line, 0});
  }
  ++at->lines;
}

}  // namespace

const char* IntelHexNoteText(IntelHexNote::Kind kind) {
  switch (kind) {
    case IntelHexNote::Kind::kBlankLine:
      return OwnTextPattern(OwnText::kHexNoteBlankLine, TextLanguage());
    case IntelHexNote::Kind::kTrailingBlanks:
      return OwnTextPattern(OwnText::kHexNoteTrailingBlanks, TextLanguage());
    case IntelHexNote::Kind::kBareLineFeed:
      return OwnTextPattern(OwnText::kHexNoteBareLineFeed, TextLanguage());
    case IntelHexNote::Kind::kAfterEnd:
      return OwnTextPattern(OwnText::kHexNoteAfterEnd, TextLanguage());
  }
  return "";
}

IntelHexCheck CheckIntelHex(const std::string& text) {
  constexpr char kCtrlZ = '\x1A';
  IntelHexCheck result;
  const auto refuse = [&result](std::size_t line, std::string reason) {
    result.line = line;
    result.reason = std::move(reason);
    return result;
  };
  std::size_t line = 0;
  std::size_t start = 0;
  bool ended = false;
  while (start < text.size()) {
    ++line;
    const std::size_t line_feed = text.find('\n', start);
    const std::size_t end = line_feed == std::string::npos ? text.size() : line_feed;
    // A Ctrl-Z ends the text for the boot loader; only blanks and line ends may follow it.
    const std::size_t ctrl_z = static_cast<std::size_t>(
        std::find(text.begin() + static_cast<std::ptrdiff_t>(start),
                  text.begin() + static_cast<std::ptrdiff_t>(end), kCtrlZ) -
        text.begin());
    const bool has_ctrl_z = ctrl_z < end;
    std::string record = text.substr(start, (has_ctrl_z ? ctrl_z : end) - start);
    if (!record.empty() && record.back() == '\r') {
      record.pop_back();
    } else if (!has_ctrl_z && line_feed != std::string::npos) {
      Note(result.notes, IntelHexNote::Kind::kBareLineFeed, line);
    }
    std::size_t kept = record.size();
    while (kept > 0 && IsBlank(record[kept - 1])) {
      --kept;
    }
    const bool trailing_blanks = kept > 0 && kept < record.size();
    record.resize(kept);
    if (record.empty()) {
      if (ended) {
        Note(result.notes, IntelHexNote::Kind::kAfterEnd, line);
      } else {
        Note(result.notes, IntelHexNote::Kind::kBlankLine, line);
      }
    } else if (ended) {
      return refuse(line, Say(OwnText::kHexTextAfterEnd));
    } else {
      int type = -1;
      const std::string reason = CheckRecord(record, type);
      if (!reason.empty()) {
        return refuse(line, reason);
      }
      if (trailing_blanks) {
        Note(result.notes, IntelHexNote::Kind::kTrailingBlanks, line);
      }
      ended = type == kEndOfFile;
      ++result.records;
    }
    if (has_ctrl_z) {
      if (!ended) {
        return refuse(line, Say(OwnText::kHexCtrlZBeforeEnd));
      }
      if (!record.empty()) {
        Note(result.notes, IntelHexNote::Kind::kAfterEnd, line);  // the Ctrl-Z behind it
      }
      for (std::size_t at = ctrl_z + 1; at < text.size(); ++at) {
        if (text[at] == '\n') {
          ++line;
        } else if (!IsBlank(text[at]) && text[at] != '\r') {
          return refuse(line, Say(OwnText::kHexTextAfterEnd));
        }
      }
      break;
    }
    start = line_feed == std::string::npos ? text.size() : line_feed + 1;
  }
  if (!ended) {
    return refuse(line + 1, Say(OwnText::kHexNoEnd));
  }
  result.ok = true;
  return result;
}

}  // namespace zan
