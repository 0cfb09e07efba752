/*
 * Moves file data in blocks for the coding loops and for plain copies, keeping 32-bit totals and
 * telling the report hook about the blocks. A new engine points BlockReader and BlockWriter at
 * ReadBlock and WriteBlock, which work on InFile and OutFile; these must be set before a block
 * moves through them. MyFCopy takes its files as arguments and uses just the engine's report hook
 * and record, so BytesRead and BytesWritten stay unchanged.
 */
#include "lz/engine.h"

#include <cstring>
#include <limits>
#include <new>

namespace zan::lz {

LZEngine::LZEngine()
    : in_(new (std::nothrow) std::uint8_t[kBlockSize]),
      out_(new (std::nothrow) std::uint8_t[kBlockSize]),
      ring_(new (std::nothrow) std::int32_t[kRingWords]) {
  // The nothrow allocations give null on failure, which lets the caller see an EQuarnLZError
  // instead of std::bad_alloc.
  if (!in_ || !out_ || !ring_) {
    throw EQuarnLZError("LZ-Initialisation failed");
  }
  // Both lambdas hold this engine's address, so the engine must stay where it was built; the
  // deleted copy operations ensure that.
  BlockReader = [this](std::uint8_t* buffer) { return ReadBlock(*this, buffer); };
  BlockWriter = [this](const std::uint8_t* buffer, std::int32_t count) {
    return WriteBlock(*this, buffer, count);
  };
}

void LZEngine::StartCoding() {
  InPos = kBlockSize;
  InFill = kBlockSize;
  OutPos = 0;
  std::memset(Text(), 0, kTextSize);
}

// Sums in 64 bits, where the addition cannot wrap for block counts, and stores the result after
// the check: 2147483000 + 32000 raises and leaves total at 2147483000.
void AddToTotal(std::int32_t& total, std::int64_t count) {
  const std::int64_t sum = static_cast<std::int64_t>(total) + count;
  if (sum > std::numeric_limits<std::int32_t>::max() || sum < 0) {
    throw EQuarnLZError("Byte count overflow: more than 2147483647 bytes in one operation");
  }
  total = static_cast<std::int32_t>(sum);
}

std::int32_t ReadBlock(LZEngine& engine, std::uint8_t* buffer) {
  const auto count = static_cast<std::int32_t>(engine.InFile->Read(buffer, kBlockSize));
  AddToTotal(engine.BytesRead, count);
  if (engine.ReportProc && !engine.ReportOnWrite) {
    engine.ReportProc(engine.ReportRec, count);
  }
  return count;
}

std::int32_t WriteBlock(LZEngine& engine, const std::uint8_t* buffer, std::int32_t count) {
  // The whole block is written or FileError raised: a full disk never shows as a smaller total.
  engine.OutFile->Write(buffer, static_cast<std::size_t>(count));
  AddToTotal(engine.BytesWritten, count);
  if (engine.ReportProc && engine.ReportOnWrite) {
    engine.ReportProc(engine.ReportRec, count);
  }
  return count;
}

std::int32_t MyFCopy(LZEngine& engine, platform::File& in_file, platform::File& out_file,
                     bool report_on_write) {
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBlockSize]);
  std::int32_t copied = 0;
  for (;;) {
    const auto count = static_cast<std::int32_t>(in_file.Read(buffer.get(), kBlockSize));
    // Stands before the end test, so reporting on read also reports the final count of 0;
    // reporting on write does not.
    if (engine.ReportProc && !report_on_write) {
      engine.ReportProc(engine.ReportRec, count);
    }
    if (count == 0) {
      break;
    }
    out_file.Write(buffer.get(), static_cast<std::size_t>(count));  // all of it, or FileError
    AddToTotal(copied, count);
    if (engine.ReportProc && report_on_write) {
      engine.ReportProc(engine.ReportRec, count);
    }
  }
  return copied;
}

}  // namespace zan::lz
