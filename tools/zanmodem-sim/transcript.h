#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace zan::sim {

// The evidence file of one run: "<ms> command <text>", "<ms> boot <text>",
// "<ms> upload bytes=N records=M check=... verdict=..." and "<ms> unplugged bytes=N unread=U"
// (U: bytes still waiting unread in the line when it was unplugged),
// each line written and flushed as it happens. Without a file it records nothing.
class Transcript {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Transcript(Clock::time_point start) : start_(start) {}
  ~Transcript();
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // Creates (or empties) the file; false with errno set when it cannot.
  bool Open(const std::string& path);

  // Writes one line: the milliseconds since start, a blank, then text.
  void Line(Clock::time_point when, const std::string& text);

  // Shows control and non-ASCII bytes of a received command as \xHH.
  static std::string Printable(const std::string& bytes);

 private:
  Clock::time_point start_;
  std::FILE* file_ = nullptr;
};

}  // namespace zan::sim
