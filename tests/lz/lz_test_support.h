// Helpers for the LZ tests: a private folder per test, file helpers, a stream builder, a plain
// byte-at-a-time model of the decoding loop, and coding through memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lz/engine.h"

namespace zan::lz::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> List() const;  // the names in the folder, sorted

 private:
  std::string path_;
};

// While it lives, no file of this process grows beyond bytes: a write past the bound fails with
// EFBIG, as on a full disk (SIGXFSZ is ignored meanwhile). Needs no privileges.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t saved_soft_;
  void (*saved_handler_)(int);
};

// The names in a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes);
std::time_t ModificationTime(const std::string& path);
Bytes ToBytes(const std::string& text);

// Builds a stream item by item; flag bytes are placed as the decoder expects them.
class StreamBuilder {
 public:
  StreamBuilder& Literal(std::uint8_t c);
  StreamBuilder& Literals(const std::string& text);
  StreamBuilder& Reference(int position, int length);
  // The stream so far; a group that is still open ends with its items.
  Bytes Build() const { return bytes_; }

 private:
  void StartItem(bool literal);
  Bytes bytes_;
  std::size_t flag_index_ = 0;
  int items_in_group_ = 8;
};

// The decoding loop as plainly as it can be written, one byte at a time: the model that the
// library's decoder must match on every input.
Bytes ReferenceDecode(const Bytes& stream);

// Decodes through an engine reading from memory. chunk, when not 0, limits each block the
// reader hands over to that many bytes. block_counts receives what the block writer was given.
Bytes DecodeInMemory(const Bytes& stream, std::size_t chunk = 0,
                     std::vector<std::int32_t>* block_counts = nullptr);
// Encodes through an engine reading from memory, with the library's encoding loop or another.
Bytes EncodeInMemory(const Bytes& data, std::size_t chunk = 0, void (*loop)(LZEngine&) = LZEncode);

// A member file's bytes: the header (with CompressedSize set from the stream) and the stream.
Bytes MemberBytes(const TLZHeader& header, const Bytes& stream);
TLZHeader MemberHeader(const std::string& name, std::int32_t uncompressed_size,
                       std::uint32_t dos_date);

// Inputs.
Bytes RandomBytes(std::size_t n, std::uint32_t seed);
// Text that reads like an Intel HEX image: data records of 16 bytes with CR LF line ends,
// taken from a firmware-like byte mix, and an end record.
std::string IntelHexText(std::size_t approx_size, std::uint32_t seed);

// 17 February 1998, 14:11:56 as a packed DOS date and time.
constexpr std::uint32_t kStoredDate =
    (18U << 9 | 2U << 5 | 17U) << 16 | (14U << 11 | 11U << 5 | 28U);

}  // namespace zan::lz::test
