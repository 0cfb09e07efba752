// The LZ decoder on any stream: byte for byte what the plain decoder gives, however the block
// reader cuts the input, with the output in whole blocks and a last, shorter one.

#include <cstdint>
#include <string>

#include "fuzz/lz_fuzz_support.h"
#include "lz/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan::fuzz;
  if (size == 0) {
    return 0;
  }
  const std::size_t chunk = ChunkFor(data[0]);
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  std::vector<std::int32_t> blocks;
  const Bytes got = DecodeInMemory(stream, length, chunk, &blocks);
  const Bytes want = ReferenceDecode(stream, length);
  ZAN_FUZZ_CHECK(got == want, "decoded " + std::to_string(got.size()) +
                                  " bytes, the plain decoder " + std::to_string(want.size()) +
                                  ", or different bytes");

  ZAN_FUZZ_CHECK(!blocks.empty(), "the decoder wrote no block at all");
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
    ZAN_FUZZ_CHECK(blocks[i] == zan::lz::kBlockSize, "a block before the last is not full");
  }
  ZAN_FUZZ_CHECK(blocks.back() >= 0 && blocks.back() < zan::lz::kBlockSize,
                 "the last block is not shorter than a whole block");
  return 0;
}
