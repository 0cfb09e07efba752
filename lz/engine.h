// The compression engine: its three buffers, the block reader and writer through which the
// coding loops reach their data, the byte totals and the report hook. One engine serves one
// operation; the file routines make their own, tests and benchmarks may make theirs and point
// the block reader and writer at memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "lz/lz.h"
#include "platform/file.h"

namespace zan::lz {

constexpr int kTextSize = kRingSize + kMaxMatch - 1;  // 4113: the ring and a copy of its start
constexpr int kMinMatch = 3;                          // shorter matches go out as literals

// Fills the buffer with up to kBlockSize bytes; returns the count, 0 at the end of the input.
using TBlockReader = std::function<std::int32_t(std::uint8_t* buffer)>;
// Takes count bytes; returns how many were taken.
using TBlockWriter = std::function<std::int32_t(const std::uint8_t* buffer, std::int32_t count)>;

class LZEngine {
 public:
  // Allocates the three buffers (32000 + 32000 + 54304 bytes); EQuarnLZError
  // "LZ-Initialisation failed" when one of them cannot be had. The block reader and writer are
  // ReadBlock and WriteBlock on this engine, the report-on-write flag is false.
  LZEngine();
  LZEngine(const LZEngine&) = delete;
  LZEngine& operator=(const LZEngine&) = delete;

  std::uint8_t* InBuffer() { return in_.get(); }
  std::uint8_t* OutBuffer() { return out_.get(); }
  // The text area: the 4096-byte ring followed by the encoder's copy of its first 17 bytes.
  std::uint8_t* Text() { return reinterpret_cast<std::uint8_t*>(ring_.get()); }
  // The encoder's search-tree links, in the ring block behind the text area.
  std::int32_t* LeftSon() { return ring_.get() + kLeftSonOffset; }
  std::int32_t* RightSon() { return ring_.get() + kRightSonOffset; }
  std::int32_t* Parent() { return ring_.get() + kParentOffset; }

  // Sets the input read position and fill count to kBlockSize (the first fetch reads a block),
  // the output write position to 0, and clears the text area.
  void StartCoding();

  TBlockReader BlockReader;
  TBlockWriter BlockWriter;

  platform::File* InFile = nullptr;   // what ReadBlock reads
  platform::File* OutFile = nullptr;  // what WriteBlock writes

  std::int32_t InPos = kBlockSize;
  std::int32_t InFill = kBlockSize;
  std::int32_t OutPos = 0;

  std::int32_t BytesRead = 0;
  std::int32_t BytesWritten = 0;

  // The most bytes LZDecode may put out (a member's UncompressedSize); -1: no bound.
  std::int64_t OutLimit = -1;

  bool ReportOnWrite = false;
  TLZReportRec ReportRec;
  TLZReportProc ReportProc;

 private:
  // The ring block as 32-bit words: the text area rounded up to 4116 bytes, then the left
  // links (4097), the right links (4097 + 256 roots) and the parent links (4097).
  static constexpr int kLeftSonOffset = 4116 / 4;
  static constexpr int kRightSonOffset = kLeftSonOffset + kRingSize + 1;
  static constexpr int kParentOffset = kRightSonOffset + kRingSize + 257;
  static constexpr int kRingWords = kParentOffset + kRingSize + 1;
  static_assert(kRingWords * 4 == kRingBlockSize, "ring block layout");

  std::unique_ptr<std::uint8_t[]> in_;
  std::unique_ptr<std::uint8_t[]> out_;
  std::unique_ptr<std::int32_t[]> ring_;
};

// Reads up to kBlockSize bytes from the engine's input file, adds them to BytesRead and, when
// reporting on read, reports the count. Returns the count, 0 at the end of the file.
std::int32_t ReadBlock(LZEngine& engine, std::uint8_t* buffer);
// Writes count bytes to the engine's output file, adds them to BytesWritten and, when reporting
// on write, reports the count. A block that cannot be written whole raises EInOutError.
std::int32_t WriteBlock(LZEngine& engine, const std::uint8_t* buffer, std::int32_t count);

// Expands an LZSS stream from the block reader to the block writer, until the input ends. The
// output goes out in blocks of kBlockSize and a last, possibly empty, block. Expects
// StartCoding() to have been called. With OutLimit set, a stream that would put out one byte
// more than OutLimit hands the OutLimit bytes to the block writer and raises EQuarnLZError; no
// byte beyond the bound is ever written.
void LZDecode(LZEngine& engine);
// Compresses everything the block reader gives into an LZSS stream for the block writer.
// Expects StartCoding() to have been called.
void LZEncode(LZEngine& engine);

// Copies in_file from its position to its end into out_file in blocks of kBlockSize, with a
// buffer of its own; reports the count read (report_on_write false) or written (true). A block
// that cannot be written whole raises EInOutError. Returns the bytes copied.
std::int32_t MyFCopy(LZEngine& engine, platform::File& in_file, platform::File& out_file,
                     bool report_on_write);

// Adds count to a byte total; EQuarnLZError when the total would leave the 32-bit range.
void AddToTotal(std::int32_t& total, std::int64_t count);

}  // namespace zan::lz
