// Where the pieces of the payload lie in the program's file. Everything is found from the end:
// sound, boot-code member, main-code member and trailer follow each other without gaps.
#pragma once

#include <cstdint>
#include <optional>

namespace zan {

// A stretch of a file: its first byte counted from the start of the file, and its length.
struct Stretch {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// The pieces in a file of eof bytes with the trailer's two member lengths. Empty when the
// lengths place the piece before the start of the file or past its end (a malformed payload).
std::optional<Stretch> SoundStretch(std::int64_t eof, std::int32_t boot_length,
                                    std::int32_t main_length);
std::optional<Stretch> BootStretch(std::int64_t eof, std::int32_t boot_length,
                                   std::int32_t main_length);
std::optional<Stretch> MainStretch(std::int64_t eof, std::int32_t main_length);

}  // namespace zan
