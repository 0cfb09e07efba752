#include "payload/clock_text.h"

#include <algorithm>
#include <cmath>

namespace zan {

std::string Clock(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  return std::to_string(total / 60) + ":" + (total % 60 < 10 ? "0" : "") +
         std::to_string(total % 60);
}

}  // namespace zan
