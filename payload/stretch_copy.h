// Copying a stretch of the program's file into a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/layout.h"
#include "platform/file.h"

namespace zan {

constexpr std::size_t kStretchBlock = 2048;

// Copies the stretch of from into to in blocks of 2048 bytes: the whole blocks, then the rest of
// the length from one more block. Nothing is read outside the stretch, and from's position is
// left alone (several readers may share one descriptor). Returns the count written: the length,
// or less when the source ends early. Errors of the file layer, a full disk included, are
// platform::FileError.
std::int64_t CopyStretch(platform::File& from, const Stretch& stretch, platform::File& to);

}  // namespace zan
