// The 43-byte member header and the member test.

#include <algorithm>
#include <cstring>

#include "lz/lz.h"

namespace zan::lz {

namespace {

// The fields follow each other without gaps, each text taking one length byte more than its width:
// 0 + 1 + 12 = 13 for the first size, 25 + 1 + 8 = 34 for the signature, and 34 + 1 + 8 = 43, the
// header size.
constexpr int kFileNameOffset = 0;
constexpr int kFileNameWidth = 12;
constexpr int kUncompressedSizeOffset = 13;
constexpr int kCompressedSizeOffset = 17;
constexpr int kFileDateOffset = 21;
constexpr int kVersionOffset = 25;
constexpr int kVersionWidth = 8;
constexpr int kSignatureOffset = 34;
constexpr int kSignatureWidth = 8;

// A length byte and up to width characters; a length above the width is cut to it.
std::string ReadShortString(const HeaderBytes& bytes, int offset, int width) {
  // A length byte of 200 in the 12-character name field reads as 12, so the copy ends inside the
  // field.
  const int length = std::min<int>(bytes[offset], width);
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset + 1,
                     static_cast<std::size_t>(length));
}

// Leaves the bytes behind a short text untouched; they are zero because Encode starts from a
// zeroed array.
void WriteShortString(HeaderBytes& bytes, int offset, int width, const std::string& text) {
  const auto length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(width));
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::memcpy(bytes.data() + offset + 1, text.data(), length);
}

// The lowest byte comes first, whatever the machine's own order: 10 27 00 00 in hex gives 0x2710,
// or 10000. Each byte is widened before its shift so that a high byte of 128 or more does not run
// into the sign bit of an int.
std::uint32_t ReadU32(const HeaderBytes& bytes, int offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void WriteU32(HeaderBytes& bytes, int offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

}  // namespace

// Takes the bytes as they are and does not check the signature; that is the task of IsLZMember. A
// size with its top bit set comes out negative, which LZDecompressFile turns into an output bound
// of 0.
TLZHeader TLZHeader::Decode(const HeaderBytes& bytes) {
  TLZHeader header;
  header.FileName = ReadShortString(bytes, kFileNameOffset, kFileNameWidth);
  header.UncompressedSize = static_cast<std::int32_t>(ReadU32(bytes, kUncompressedSizeOffset));
  header.CompressedSize = static_cast<std::int32_t>(ReadU32(bytes, kCompressedSizeOffset));
  header.FileDate = ReadU32(bytes, kFileDateOffset);
  header.Version = ReadShortString(bytes, kVersionOffset, kVersionWidth);
  header.Signature = ReadShortString(bytes, kSignatureOffset, kSignatureWidth);
  return header;
}

HeaderBytes TLZHeader::Encode() const {
  HeaderBytes bytes{};
  WriteShortString(bytes, kFileNameOffset, kFileNameWidth, FileName);
  WriteU32(bytes, kUncompressedSizeOffset, static_cast<std::uint32_t>(UncompressedSize));
  WriteU32(bytes, kCompressedSizeOffset, static_cast<std::uint32_t>(CompressedSize));
  WriteU32(bytes, kFileDateOffset, FileDate);
  WriteShortString(bytes, kVersionOffset, kVersionWidth, Version);
  WriteShortString(bytes, kSignatureOffset, kSignatureWidth, Signature);
  return bytes;
}

// Needs a full header, a stored name that is not empty and a signature whose length byte and eight
// characters all match. For a file shorter than 43 bytes the answer is false, and the rest of
// header keeps what the caller had in it.
bool IsLZMember(platform::File& file, HeaderBytes& header) {
  const std::int64_t position = file.Position();
  file.Seek(0, platform::Whence::kBegin);
  std::size_t got = 0;
  // One Read may give fewer bytes than asked for, so reading goes on until the header is full or a
  // read gives 0.
  while (got < header.size()) {
    const std::size_t n = file.Read(header.data() + got, header.size() - got);
    if (n == 0) {
      break;
    }
    got += n;
  }
  const bool member =
      got == header.size() && header[kFileNameOffset] != 0 &&
      header[kSignatureOffset] == kSignatureWidth &&
      std::memcmp(header.data() + kSignatureOffset + 1, kSignature, kSignatureWidth) == 0;
  // Callers go on from where they were: LZDecompressFile copies a plain file from this position.
  file.Seek(position, platform::Whence::kBegin);
  return member;
}

}  // namespace zan::lz
