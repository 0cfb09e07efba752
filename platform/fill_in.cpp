#include "platform/fill_in.h"

namespace zan::platform {

std::string FillIn(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        text.push_back('%');
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9') {
        const std::size_t n = static_cast<std::size_t>(next - '1');
        if (n < args.size()) {
          text += *(args.begin() + n);
          ++i;
          continue;
        }
      }
    }
    text.push_back(c);
  }
  return text;
}

}  // namespace zan::platform
