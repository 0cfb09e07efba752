// The country query of a scan that changes nothing on the modem (zanflash-cli --identify): one
// "ATY14\r" to a modem in command mode, and the same decision on its answer as the country check
// of a flash run makes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "payload/catalogue.h"

namespace zan {

namespace platform {
class SerialPort;
}

// The time the query waits for the modem's "OK" behind its code, in ticks of 55 ms.
constexpr std::uint16_t kCountryQueryTicks = 12;

// Sends "ATY14\r" once on the port (opening it first) and returns the three digits of the
// country code the modem answered with, none when no code came before its "OK" or the time-out.
// Throws platform::ComPortError as the command channel does.
std::optional<std::string> QueryCountry(platform::SerialPort& port);

// The index of a three-digit code in the country table, or -1 for a code outside it.
int CountryIndexOf(const std::string& code);

// Whether the country check of a flash run (CheckModemCountry) would let a modem pass that
// answers "ATY14\r" with `code` (none: with no code at all), for a release serving `countries`:
// the code is that of a served country from 0 to 24, or country 0 is the only one served.
bool CountryAccepted(const std::optional<std::string>& code,
                     const std::array<bool, kCountries>& countries);

}  // namespace zan
