// The member test and the header on any file: IsLZMember answers exactly for a file of at
// least 43 bytes with a name, the signature's length byte 8 and the signature, hands over the
// first 43 bytes and leaves the file where it was; TLZHeader::Decode reads nothing beyond its
// fields' widths, and encoding what it decoded decodes to the same header.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lz/lz.h"

namespace {

std::string ShortString(const zan::lz::HeaderBytes& bytes, int offset, int width) {
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset + 1,
                     std::min<int>(bytes[offset], width));
}

std::uint32_t U32(const zan::lz::HeaderBytes& bytes, int offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | bytes[offset + i];
  }
  return value;
}

bool SameHeader(const zan::lz::TLZHeader& a, const zan::lz::TLZHeader& b) {
  return a.FileName == b.FileName && a.UncompressedSize == b.UncompressedSize &&
         a.CompressedSize == b.CompressedSize && a.FileDate == b.FileDate &&
         a.Version == b.Version && a.Signature == b.Signature;
}

}  // namespace

// Local time is UTC here, so that every valid packed date names exactly one moment.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan::fuzz;
  using zan::lz::HeaderBytes;
  using zan::lz::TLZHeader;

  const std::string path = ScratchFolder() + "/member";
  WriteWholeFile(path, data, size);
  zan::platform::File file = zan::platform::File::OpenRead(path);
  const std::int64_t position = static_cast<std::int64_t>(size / 2);
  file.Seek(position, zan::platform::Whence::kBegin);

  HeaderBytes header{};
  const bool member = zan::lz::IsLZMember(file, header);
  const bool expected = size >= 43 && data[0] != 0 && data[34] == 8 &&
                        std::memcmp(data + 35, zan::lz::kSignature, 8) == 0;
  ZAN_FUZZ_CHECK(member == expected, std::string("IsLZMember said ") + (member ? "yes" : "no"));
  ZAN_FUZZ_CHECK(std::memcmp(header.data(), data, std::min<std::size_t>(size, 43)) == 0,
                 "the header bytes are not the file's first bytes");
  ZAN_FUZZ_CHECK(file.Position() == position, "the member test moved the file's position");
  file.Close();

  // The header as the first 43 bytes, zero behind a shorter input.
  HeaderBytes bytes{};
  std::memcpy(bytes.data(), data, std::min<std::size_t>(size, bytes.size()));
  const TLZHeader decoded = TLZHeader::Decode(bytes);
  ZAN_FUZZ_CHECK(decoded.FileName == ShortString(bytes, 0, 12), "FileName");
  ZAN_FUZZ_CHECK(decoded.UncompressedSize == static_cast<std::int32_t>(U32(bytes, 13)),
                 "UncompressedSize");
  ZAN_FUZZ_CHECK(decoded.CompressedSize == static_cast<std::int32_t>(U32(bytes, 17)),
                 "CompressedSize");
  ZAN_FUZZ_CHECK(decoded.FileDate == U32(bytes, 21), "FileDate");
  ZAN_FUZZ_CHECK(decoded.Version == ShortString(bytes, 25, 8), "Version");
  ZAN_FUZZ_CHECK(decoded.Signature == ShortString(bytes, 34, 8), "Signature");

  const HeaderBytes encoded = decoded.Encode();
  ZAN_FUZZ_CHECK(SameHeader(TLZHeader::Decode(encoded), decoded),
                 "encoding the decoded header changed it");
  // The date and time routines on whatever date the header carries.
  const std::time_t when = zan::lz::TimeFromDosDateTime(decoded.FileDate);
  if (when != static_cast<std::time_t>(-1)) {
    ZAN_FUZZ_CHECK(zan::lz::DosDateTimeFromTime(when) == decoded.FileDate,
                   "a valid packed date does not come back");
  }
  return 0;
}
