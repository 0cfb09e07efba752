/*
 * Copies a byte range between files through one buffer, advancing by what each read returned, so a
 * short read just costs another pass.
 */
#include "payload/stretch_copy.h"

#include <algorithm>
#include <vector>

namespace zan {

std::int64_t CopyStretch(platform::File& from, const Stretch& stretch, platform::File& to) {
  std::vector<char> block(kStretchBlock);
  std::int64_t written = 0;
  while (written < stretch.length) {
    // For a length of 5000 the requests are 2048, 2048 and 904.
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kStretchBlock), stretch.length - written));
    const std::size_t got = from.ReadAt(block.data(), wanted, stretch.start + written);
    if (got == 0) {
      break;
    }
    to.Write(block.data(), got);  // all of it, or FileError
    written += static_cast<std::int64_t>(got);
  }
  return written;
}

}  // namespace zan
