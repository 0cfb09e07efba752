#include "tools/zanmodem-sim/line_pacer.h"

#include <algorithm>
#include <cmath>

namespace zan::sim {

LinePacer::LinePacer(std::int64_t baud, Clock::time_point now)
    : bytes_per_second_(static_cast<double>(baud) / 10.0), last_(now) {
  // Up to 50 ms of line time may build up while the loop sleeps, and it wakes for about
  // 2 ms worth of bytes: small chunks, few wake-ups, and no lost line time on a busy machine.
  capacity_ = std::max(1.0, bytes_per_second_ * 0.050);
  chunk_ = std::clamp(bytes_per_second_ * 0.002, 1.0, capacity_);
  tokens_ = 0.0;
}

void LinePacer::Refill(Clock::time_point now) {
  if (now > last_) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(capacity_, tokens_ + seconds * bytes_per_second_);
    last_ = now;
  }
}

std::size_t LinePacer::Allowance(Clock::time_point now, std::size_t limit) {
  if (bytes_per_second_ <= 0.0) {
    return limit;
  }
  Refill(now);
  return std::min(limit, static_cast<std::size_t>(std::floor(tokens_)));
}

void LinePacer::Consume(std::size_t bytes) {
  if (bytes_per_second_ > 0.0) {
    tokens_ -= static_cast<double>(bytes);
  }
}

LinePacer::Clock::time_point LinePacer::NextChunkAt() const {
  const double missing = std::max(0.0, chunk_ - tokens_);
  const auto wait = std::chrono::duration<double>(missing / bytes_per_second_);
  return last_ + std::chrono::duration_cast<Clock::duration>(wait) + std::chrono::microseconds(1);
}

}  // namespace zan::sim
