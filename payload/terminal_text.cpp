#include "payload/terminal_text.h"

#include "platform/code_page.h"

namespace zan {

std::string EscapeControlBytes(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since a negative char would pass the test for below 32.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string TerminalLine(const std::string& win1252) {
  std::string line;
  for (const char c : win1252) {
    if (c != '\r' && c != '\n') {
      line.push_back(c);
    }
  }
  return EscapeControlBytes(platform::Win1252ToUtf8(line));
}

}  // namespace zan
