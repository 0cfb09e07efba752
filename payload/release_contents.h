// What a release carries, as `--version` of the programs and `zanpack info` show it: the
// configuration of its trailer and, for each firmware image, the size and SHA-256 of the image as
// the modem receives it (the member expanded). No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/config.h"
#include "payload/layout.h"
#include "platform/file.h"

namespace zan {

struct ReleaseImage {
  std::string kind;        // "boot" or "main"
  std::int64_t bytes = 0;  // the expanded image
  std::string sha256;      // 64 lower-case hex digits
};

struct ReleaseContents {
  TTrailerConfig config;
  std::vector<ReleaseImage> images;  // the boot image first; one the release lacks is left out
};

// Reads the release at path. Throws std::runtime_error with the reason when the file is no
// release or a member cannot be expanded whole.
ReleaseContents ReadReleaseContents(const std::string& path);

// Expands the member that lies in stretch of file, without writing anything, and digests it. A
// piece that is no LZ member counts as the image itself (the extraction copies it unchanged).
// Throws std::runtime_error when the member is damaged.
ReleaseImage DigestMember(platform::File& file, const Stretch& stretch, const std::string& kind);

// The lines that describe a release (UTF-8, control bytes escaped): product, models, region,
// language, countries by name, each image's size and SHA-256.
std::vector<std::string> ReleaseLines(const ReleaseContents& contents);

// The whole text of `--version`: the version line, then the release's lines; "no firmware" for
// a program file that carries no release, and the reason for one whose payload is damaged.
std::string VersionText(const std::string& version_line, const std::string& release_path);

}  // namespace zan
