// A duration as the terminal shows it in progress lines and the bench's table.
#pragma once

#include <string>

namespace zan {

// Whole minutes and seconds, "m:ss" ("0:07", "12:30"), rounded to the nearest second; a
// negative duration is 0:00.
std::string Clock(double seconds);

}  // namespace zan
