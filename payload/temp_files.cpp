#include "payload/temp_files.h"

#include "platform/places.h"
#include "platform/root_leftovers.h"

namespace zan {

platform::File CreateTempFile(const std::string& program_name) {
  const std::string path = platform::MapProgramPath(program_name);
  platform::DeleteFile(path);
  return platform::File::CreateNew(path);
}

void MarkTempFile(const std::string& program_name) {
  platform::SetReadOnlyHidden(platform::MapProgramPath(program_name));
}

bool RemoveTempFile(const std::string& program_name) noexcept {
  std::string path;
  try {
    path = platform::MapProgramPath(program_name);
  } catch (...) {
    // The drive-C folder is missing and cannot be made, or it is refused: nothing of ours
    // can be in it.
    return false;
  }
  platform::ClearAttributes(path);
  return platform::DeleteFile(path);
}

void DeleteTempFiles() noexcept {
  static const char* const kOrder[] = {
      kSoundFileName, kMainCopyName, kStrayTrailerCopyName, kStrayName,
      kMainImageName, kBootCopyName, kBootImageName,
  };
  for (const char* name : kOrder) {
    RemoveTempFile(name);
  }
  // What older builds left directly in the drive-C folder goes by the same names.
  for (const char* name : kOrder) {
    platform::RemoveRootLeftover(name);
  }
  platform::SweepEndedRuns();
}

}  // namespace zan
