#include <cerrno>
#include <optional>

#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/layout.h"
#include "payload/members.h"
#include "payload/release.h"
#include "payload/stretch_copy.h"
#include "payload/temp_files.h"
#include "platform/file.h"

namespace zan {

namespace {

constexpr char kExtractingSound[] = "Extracting WAV file.";

// Copies the stretch into the temporary file name and marks it; a copy that comes out short is
// an error of the file system (the disk filled up, or the program's file shrank meanwhile).
void WriteTempFile(platform::File& program, const Stretch& stretch, const std::string& name) {
  platform::File copy = CreateTempFile(name);
  const std::int64_t written = CopyStretch(program, stretch, copy);
  copy.Close();
  if (written != stretch.length) {
    throw platform::FileError(platform::FileAction::kWrite, copy.path(), ENOSPC,
                              platform::FileReason::kShortCopy, std::to_string(written),
                              std::to_string(stretch.length));
  }
  MarkTempFile(name);
}

}  // namespace

void SetCurrentPair(MemberFiles& files, MemberKind kind) {
  if (kind == MemberKind::kBoot) {
    files.copy_name = kBootCopyName;
    files.image_name = kBootImageName;
  } else {
    files.copy_name = kMainCopyName;
    files.image_name = kMainImageName;
  }
}

bool ExtractMember(MemberKind kind, MemberFiles& files, const RunConfig& config,
                   const LogSink& log) {
  SetCurrentPair(files, kind);
  const TPublishedConfig& published = config.Published;
  platform::File* program = OpenedRelease(config.ExeName);
  if (program == nullptr) {
    log(CatalogueText(CatalogueRow::kIntegrityFailed, config.LanguageIndex) + " " +
        std::to_string(kOpenFailed));
    return false;
  }
  const std::int64_t eof = program->Size();
  const std::optional<Stretch> stretch =
      kind == MemberKind::kBoot ? BootStretch(eof, published.BootLength, published.MainLength)
                                : MainStretch(eof, published.MainLength);
  if (!stretch) {
    log(CatalogueText(CatalogueRow::kIntegrityFailed, config.LanguageIndex) + " " +
        std::to_string(kMalformedPayload));
    return false;
  }
  log(CatalogueText(CatalogueRow::kIntegrityPassed, config.LanguageIndex) +
      (kind == MemberKind::kBoot ? ".  (1)" : ".  (2)"));
  WriteTempFile(*program, *stretch, files.copy_name);
  return true;
}

void ExtractSound(const RunConfig& config, const LogSink& log) {
  platform::File* program = OpenedRelease(config.ExeName);
  if (program == nullptr) {
    return;
  }
  const std::optional<Stretch> stretch =
      SoundStretch(program->Size(), config.Published.BootLength, config.Published.MainLength);
  if (!stretch) {
    return;
  }
  if (config.DebugMode) {
    log(kExtractingSound);
  }
  WriteTempFile(*program, *stretch, kSoundFileName);
}

}  // namespace zan
