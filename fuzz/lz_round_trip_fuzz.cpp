// The LZ encoder on any data: the decoder gives the data back, the stream is never longer than
// the data stored as literals (one flag byte per eight items, and a lone flag byte after a
// multiple of eight; nothing for no data), how the block reader cuts the input changes
// nothing, and the stream is byte for byte the one of the model encoder that walks its binary
// search tree (tests/lz/tree_encoder.cpp).

#include <cstdint>
#include <string>

#include "fuzz/lz_fuzz_support.h"
#include "lz/engine.h"
#include "tests/lz/tree_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan::fuzz;
  if (size == 0) {
    return 0;
  }
  const std::size_t chunk = ChunkFor(data[0]);
  const std::uint8_t* plain = data + 1;
  const std::size_t length = size - 1;

  const Bytes stream = EncodeInMemory(plain, length, chunk);
  const std::size_t longest = length == 0 ? 0 : length + length / 8 + 1;
  ZAN_FUZZ_CHECK(stream.size() <= longest, "a stream of " + std::to_string(stream.size()) +
                                               " bytes for " + std::to_string(length) +
                                               " bytes of data");
  const Bytes whole = EncodeInMemory(plain, length, zan::lz::kBlockSize);
  ZAN_FUZZ_CHECK(stream == whole, "the stream depends on how the input was cut into blocks");

  const Bytes model = EncodeInMemory(plain, length, chunk, zan::lz::test::TreeEncode);
  ZAN_FUZZ_CHECK(stream == model, "the stream differs from the model encoder's");

  const Bytes back = DecodeInMemory(stream.data(), stream.size(), zan::lz::kBlockSize, nullptr);
  ZAN_FUZZ_CHECK(back == Bytes(plain, plain + length), "the data did not come back");
  return 0;
}
