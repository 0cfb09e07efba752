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
  {
    lz::LZObj expander(copy_path, image_path);
    expander.QueryProc = nullptr;
    expander.ReportProc = nullptr;
    expander.Decompress();
  }
  MarkTempFile(CurrentImageName);
  RemoveTempFile(CurrentCopyName);
  platform::File image = platform::File::OpenRead(image_path);
  ImageSize = static_cast<std::int32_t>(image.Size());
  image.Close();
  return kind == MemberKind::kBoot ? kStateBootUnpacked : kStateMainUnpacked;
}

}  // namespace zan
