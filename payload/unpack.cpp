#include <optional>
#include <string>

#include "lz/lz.h"
#include "payload/members.h"
#include "payload/temp_files.h"
#include "platform/file.h"
#include "platform/places.h"

namespace zan {

std::uint16_t UnpackMember(MemberKind kind) {
  SetCurrentPair(kind);
  const std::string copy_path = platform::MapProgramPath(CurrentCopyName);
  const std::string image_path = platform::MapProgramPath(CurrentImageName);
  // The size the member says it expands to; a plain file is copied as it is.
  std::optional<std::int32_t> expected;
  {
    platform::File copy = platform::File::OpenRead(copy_path);
    lz::HeaderBytes header{};
    if (lz::IsLZMember(copy, header)) {
      expected = lz::TLZHeader::Decode(header).UncompressedSize;
    }
  }
  std::int32_t written;
  {
    lz::LZObj expander(copy_path, image_path);
    expander.QueryProc = nullptr;
    expander.ReportProc = nullptr;
    written = expander.Decompress();
  }
  if (expected && written != *expected) {
    RemoveTempFile(CurrentImageName);
    RemoveTempFile(CurrentCopyName);
    throw EImageIncomplete(
        "The firmware image could not be unpacked whole: " + std::to_string(written) + " of " +
        std::to_string(*expected) + " bytes (a damaged member, or no room left for the image).");
  }
  MarkTempFile(CurrentImageName);
  RemoveTempFile(CurrentCopyName);
  platform::File image = platform::File::OpenRead(image_path);
  ImageSize = static_cast<std::int32_t>(image.Size());
  image.Close();
  return kind == MemberKind::kBoot ? kStateBootUnpacked : kStateMainUnpacked;
}

}  // namespace zan
