// What the library asks of a file besides its bytes: its length, its packed DOS date and time,
// and its version text.

#include <algorithm>
#include <limits>

#include "lz/lz.h"

namespace zan::lz {

namespace {

constexpr int kDosEpochYear = 1980;
// The packed year has 7 bits, 0 to 127, so 2107 is the last year it can hold.
constexpr int kDosLastYear = kDosEpochYear + 127;

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table; TimeFromDosDateTime tests that first in the same
// condition.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Packs year since 1980, month and day as 7, 4 and 5 bits, then hour, minute and half seconds as
// 5, 6 and 5. 15 March 2024, 13:45:30 gives date 44, 3, 15 = 0x586F and time 13, 45, 15 = 0x6DAF,
// together 0x586F6DAF.
std::uint32_t DosDateTimeFromTime(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year + 1900 < kDosEpochYear) {
    return (1U << 5 | 1U) << 16;  // 1 January 1980, 00:00:00
  }
  if (local.tm_year + 1900 > kDosLastYear) {
    // Later times are held at the largest valid value, 31 December 2107, 23:59:58.
    return (127U << 9 | 12U << 5 | 31U) << 16 | (23U << 11 | 59U << 5 | 29U);
  }
  const auto date = static_cast<std::uint32_t>((local.tm_year + 1900 - kDosEpochYear) << 9 |
                                               (local.tm_mon + 1) << 5 | local.tm_mday);
  // Odd seconds lose one. A leap second of 60 is cut to 59 and stored as 29, since 30 would unpack
  // to 60 and be refused by TimeFromDosDateTime.
  const auto time = static_cast<std::uint32_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                               std::min(local.tm_sec, 59) / 2);
  return date << 16 | time;
}

std::time_t TimeFromDosDateTime(std::uint32_t dos) {
  const int year = static_cast<int>(dos >> 25) + kDosEpochYear;
  const int month = static_cast<int>(dos >> 21 & 0x0F);
  const int day = static_cast<int>(dos >> 16 & 0x1F);
  const int hour = static_cast<int>(dos >> 11 & 0x1F);
  const int minute = static_cast<int>(dos >> 5 & 0x3F);
  const int second = static_cast<int>(dos & 0x1F) * 2;
  // mktime would silently carry 31 April over to 1 May, so each field is checked here. A packed
  // value of 0 has month 0 and gives -1.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 58) {
    return static_cast<std::time_t>(-1);
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving time applies at that date.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::int32_t FileSizeOf(const std::string& name) {
  platform::File file = platform::File::OpenRead(name);
  const std::int64_t size = file.Size();
  if (size > std::numeric_limits<std::int32_t>::max()) {
    throw EQuarnLZError("File " + name + " is too large: 2147483647 bytes at most");
  }
  return static_cast<std::int32_t>(size);
}

// Opening the file tests that it can be read. On a FileError the result is 0, which
// TimeFromDosDateTime refuses, so a destination given this date keeps its own time.
std::int32_t FileDateOf(const std::string& name) {
  try {
    const platform::File file = platform::File::OpenRead(name);
    return static_cast<std::int32_t>(DosDateTimeFromTime(platform::FileModificationTime(name)));
  } catch (const platform::FileError&) {
    return 0;
  }
}

// This platform keeps no version information in its files.
std::string GetFileVersionString(const std::string& /*name*/) {
  return "0";
}

}  // namespace zan::lz
