// The comparison point for the encoder's speed: LZSS written the plain way, with hash chains.
// Same window (4096-byte ring), same longest reference (18) and the same rule for literals
// (matches of 2 bytes or less), writing the member stream format; at each item it takes the
// longest match on the whole chain, so its stream is as short as the library's.
#pragma once

#include <cstdint>
#include <vector>

namespace zan::lz::bench {

std::vector<std::uint8_t> HashChainEncode(const std::vector<std::uint8_t>& input);

}  // namespace zan::lz::bench
