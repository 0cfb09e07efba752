/*
 * Locates the payload pieces by counting back from the end of the file. Each function adds up what
 * lies behind its piece, and PieceEndingBefore turns that into a checked stretch.
 */
#include "payload/layout.h"

#include "payload/config.h"

namespace zan {

namespace {

// The piece of length bytes that ends back bytes before the end of the file.
std::optional<Stretch> PieceEndingBefore(std::int64_t eof, std::int64_t back, std::int64_t length) {
  if (length < 0 || back < 0) {
    return std::nullopt;
  }
  // With eof 1000 and a main length of 300, the main member starts at 1000 - 193 - 300 = 507.
  const std::int64_t start = eof - back - length;
  if (start < 0 || start + length > eof) {
    return std::nullopt;
  }
  return Stretch{start, length};
}

}  // namespace

std::optional<Stretch> SoundStretch(std::int64_t eof, std::int32_t boot_length,
                                    std::int32_t main_length) {
  // Widened to 64 bits before adding, since two large 32-bit lengths could overflow.
  return PieceEndingBefore(
      eof, std::int64_t{kTrailerSize} + std::int64_t{main_length} + std::int64_t{boot_length},
      kSoundSize);
}

std::optional<Stretch> BootStretch(std::int64_t eof, std::int32_t boot_length,
                                   std::int32_t main_length) {
  return PieceEndingBefore(eof, std::int64_t{kTrailerSize} + std::int64_t{main_length},
                           boot_length);
}

std::optional<Stretch> MainStretch(std::int64_t eof, std::int32_t main_length) {
  return PieceEndingBefore(eof, kTrailerSize, main_length);
}

}  // namespace zan
