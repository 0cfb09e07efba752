// The model encoder: a binary search tree walked at every position, the way the encoding loop
// was first written. LZEncode must write byte for byte the stream this one writes.
#pragma once

#include "lz/engine.h"

namespace zan::lz::test {

// Compresses everything the block reader gives into an LZSS stream for the block writer, as
// LZEncode does. Expects StartCoding() to have been called.
void TreeEncode(LZEngine& engine);

}  // namespace zan::lz::test
