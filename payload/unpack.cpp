#include <optional>
#include <string>

#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/intel_hex.h"
#include "payload/members.h"
#include "payload/own_texts.h"
#include "payload/temp_files.h"
#include "platform/file.h"
#include "platform/places.h"

namespace zan {

namespace {

std::string ReadAll(platform::File& file) {
  std::string text;
  std::string block(64 * 1024, '\0');
  file.Seek(0, platform::Whence::kBegin);
  for (;;) {
    const std::size_t got = file.Read(block.data(), block.size());
    if (got == 0) {
      break;
    }
    text.append(block.data(), got);
  }
  file.Seek(0, platform::Whence::kBegin);
  return text;
}

void DropImage(MemberFiles& files) {
  files.image_file = platform::File();
  RemoveTempFile(files.image_name);
}

}  // namespace

bool UnpackMember(MemberKind kind, MemberFiles& files, const RunConfig& config,
                  const LogSink& log) {
  SetCurrentPair(files, kind);
  files.image_file = platform::File();
  const std::string copy_path = platform::MapProgramPath(files.copy_name);
  const std::string image_path = platform::MapProgramPath(files.image_name);
  // The size the member says it expands to; a plain file is copied as it is.
  std::optional<std::int32_t> expected;
  {
    platform::File copy = platform::File::OpenExisting(copy_path);
    lz::HeaderBytes header{};
    if (lz::IsLZMember(copy, header)) {
      expected = lz::TLZHeader::Decode(header).UncompressedSize;
    }
  }
  // The image is made here, new, so that the expansion writes into a file of this run's own
  // (it writes into the name in place); the file read back afterwards must be that one.
  platform::File::Identity made;
  {
    platform::File image = CreateTempFile(files.image_name);
    made = image.FileIdentity();
  }
  std::int32_t written;
  {
    lz::LZObj expander(copy_path, image_path);
    expander.QueryProc = nullptr;
    expander.ReportProc = nullptr;
    written = expander.Decompress();
  }
  if (expected && written != *expected) {
    DropImage(files);
    RemoveTempFile(files.copy_name);
    throw EImageIncomplete(
        Say(OwnText::kImageIncomplete, {std::to_string(written), std::to_string(*expected)}));
  }
  RemoveTempFile(files.copy_name);
  platform::File image = platform::File::OpenExisting(image_path);
  if (image.FileIdentity() != made) {
    DropImage(files);
    throw platform::FileError(platform::FileAction::kReopen, image_path, EEXIST,
                              platform::FileReason::kReplaced);
  }
  image.SetMode(0444);  // read-only, through the file itself
  // Nothing but whole, valid Intel HEX goes to the boot loader: a member that is neither an LZ
  // member nor HEX text (a damaged trailer, a length off by one) is refused here.
  if (!CheckIntelHex(ReadAll(image)).ok) {
    image = platform::File();
    DropImage(files);
    log(CatalogueText(CatalogueRow::kIntegrityFailed, config.LanguageIndex) + " " +
        std::to_string(kImageNotIntelHex));
    return false;
  }
  files.image_size = static_cast<std::int32_t>(image.Size());
  files.image_file = std::move(image);
  return true;
}

}  // namespace zan
