#include "modem/identify.h"

#include <cctype>

#include "modem/command_channel.h"
#include "platform/serial_port.h"

namespace zan {

namespace {

// The highest country index that the country check of a flash run asks for.
constexpr int kLastAskedCountry = 24;

bool IsCode(const std::string& text) {
  if (text.size() != 3) {
    return false;
  }
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

// The first line of what the modem said that is a code of three digits (blanks around it
// allowed), none without one. The echo of the command holds no such line.
std::optional<std::string> CodeIn(const std::string& heard) {
  std::size_t start = 0;
  while (start < heard.size()) {
    std::size_t end = heard.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = heard.size();
    }
    std::string line = heard.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(' ');
    const std::size_t last = line.find_last_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (IsCode(line)) {
      return line;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> QueryCountry(platform::SerialPort& port) {
  SendCommand(port, "ATY14\r");
  WaitForAnswer(port, "OK^ERROR", kCountryQueryTicks);
  return CodeIn(LastAnswerHeard());
}

int CountryIndexOf(const std::string& code) {
  if (!IsCode(code)) {
    return -1;
  }
  const int index = std::stoi(code);
  return index < kCountries ? index : -1;
}

bool CountryAccepted(const std::optional<std::string>& code,
                     const std::array<bool, kCountries>& countries) {
  bool others = false;
  for (std::size_t index = 1; index < countries.size(); ++index) {
    others = others || countries[index];
  }
  if (countries[0] && !others) {
    return true;  // a release for country 0 alone takes any modem
  }
  const int index = code ? CountryIndexOf(*code) : -1;
  return index >= 0 && index <= kLastAskedCountry && countries[static_cast<std::size_t>(index)];
}

}  // namespace zan
