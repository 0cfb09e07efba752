#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zan::sim {

// Takes bytes off the line no faster than a serial line at a given bit rate carries them
// with 8N1 framing (ten bits a byte). A token bucket refills at that byte rate and holds at
// most a few milliseconds' worth, so the reader takes small chunks and the sender's side of
// the pseudo-terminal fills up and blocks, as it would behind a real line.
class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // baud 0: no pacing at all.
  LinePacer(std::int64_t baud, Clock::time_point now);

  // How many bytes may be read now (at most limit).
  std::size_t Allowance(Clock::time_point now, std::size_t limit);
  void Consume(std::size_t bytes);
  // When the next worthwhile chunk may be read, given that Allowance just returned 0.
  Clock::time_point NextChunkAt() const;

 private:
  void Refill(Clock::time_point now);

  double bytes_per_second_;
  double capacity_;
  double chunk_;
  double tokens_;
  Clock::time_point last_;
};

}  // namespace zan::sim
