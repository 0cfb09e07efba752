#include "payload/release_contents.h"

#include <algorithm>
#include <stdexcept>

#include "lz/engine.h"
#include "lz/lz.h"
#include "payload/catalogue.h"
#include "payload/release.h"
#include "payload/sha256.h"
#include "payload/terminal_text.h"
#include "payload/trailer.h"

namespace zan {

namespace {

// Reads up to n bytes at offset; fewer only at the end of the file.
std::string ReadAt(platform::File& file, std::int64_t offset, std::size_t n) {
  file.Seek(offset, platform::Whence::kBegin);
  std::string bytes(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    const std::size_t got = file.Read(bytes.data() + done, n - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

std::string Text(const std::string& win1252) {
  return EscapeControlBytes(Win1252ToUtf8(win1252));
}

std::string LanguageName(std::uint8_t language) {
  static const char* const kNames[] = {"English", "German", "French", "Italian", "Spanish"};
  return language < 5 ? kNames[language] : "unknown (" + std::to_string(language) + ")";
}

}  // namespace

ReleaseImage DigestMember(platform::File& file, const Stretch& stretch, const std::string& kind) {
  ReleaseImage image;
  image.kind = kind;
  Sha256 sha;
  const std::string head =
      ReadAt(file, stretch.start,
             static_cast<std::size_t>(std::min<std::int64_t>(stretch.length, lz::kHeaderSize)));
  lz::HeaderBytes header_bytes{};
  bool member = false;
  if (head.size() == header_bytes.size()) {
    std::copy(head.begin(), head.end(), header_bytes.begin());
    member = lz::TLZHeader::Decode(header_bytes).Signature == lz::kSignature;
  }
  std::int64_t at = stretch.start;
  std::int64_t left = stretch.length;
  if (member) {
    at += lz::kHeaderSize;
    left -= lz::kHeaderSize;
  }
  auto read_block = [&file, &at, &left](std::uint8_t* buffer) -> std::int32_t {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, lz::kBlockSize));
    const std::string bytes = ReadAt(file, at, n);
    std::copy(bytes.begin(), bytes.end(), buffer);
    at += static_cast<std::int64_t>(bytes.size());
    left -= static_cast<std::int64_t>(bytes.size());
    return static_cast<std::int32_t>(bytes.size());
  };
  if (!member) {
    std::string block(lz::kBlockSize, '\0');
    while (const std::int32_t got = read_block(reinterpret_cast<std::uint8_t*>(block.data()))) {
      sha.Update(block.data(), static_cast<std::size_t>(got));
      image.bytes += got;
    }
    image.sha256 = sha.Hex();
    return image;
  }
  const lz::TLZHeader header = lz::TLZHeader::Decode(header_bytes);
  lz::LZEngine engine;
  engine.StartCoding();
  engine.OutLimit = header.UncompressedSize;
  engine.BlockReader = read_block;
  engine.BlockWriter = [&sha, &image](const std::uint8_t* buffer, std::int32_t count) {
    sha.Update(buffer, static_cast<std::size_t>(count));
    image.bytes += count;
    return count;
  };
  try {
    lz::LZDecode(engine);
  } catch (const std::exception&) {
    throw std::runtime_error("the " + kind + " member runs past the size its header gives");
  }
  if (image.bytes != header.UncompressedSize) {
    throw std::runtime_error("the " + kind + " member ends before the size its header gives");
  }
  image.sha256 = sha.Hex();
  return image;
}

ReleaseContents ReadReleaseContents(const std::string& path) {
  if (const std::string why = WhyNotARelease(path); !why.empty()) {
    throw std::runtime_error(why);
  }
  platform::File file = platform::File::OpenRead(path);
  if (const std::string why = WhyNotARelease(file); !why.empty()) {
    throw std::runtime_error(why);
  }
  const std::int64_t eof = file.Size();
  const std::string tail = ReadAt(file, eof - kTrailerSize, kTrailerSize);
  TrailerBytes bytes{};
  std::copy(tail.begin(), tail.end(), bytes.begin());
  ReleaseContents contents;
  contents.config = DecodeTrailer(bytes);
  const TTrailerConfig& config = contents.config;
  if (config.BootLength > 0) {
    contents.images.push_back(
        DigestMember(file, *BootStretch(eof, config.BootLength, config.MainLength), "boot"));
  }
  if (config.MainLength > 0) {
    contents.images.push_back(DigestMember(file, *MainStretch(eof, config.MainLength), "main"));
  }
  return contents;
}

std::vector<std::string> ReleaseLines(const ReleaseContents& contents) {
  const TTrailerConfig& config = contents.config;
  std::string countries;
  for (int i = 0; i < kCountries; ++i) {
    if (config.Countries[i]) {
      countries += (countries.empty() ? "" : ", ") + Text(CountryNames[i]);
    }
  }
  const auto or_none = [](const std::string& text) { return text.empty() ? "none" : Text(text); };
  std::vector<std::string> lines = {
      "Product:    " + or_none(config.ATI3Response),
      "Main model: " + or_none(config.MainModel) + (config.IgnoreModel ? " (not compared)" : ""),
      "Boot model: " + or_none(config.BootModel),
      "Built for:  " + or_none(config.BuiltFor),
      "Language:   " + LanguageName(config.Language),
      "Countries:  " + (countries.empty() ? std::string("none") : countries),
  };
  for (const char* kind : {"boot", "main"}) {
    const auto image = std::find_if(contents.images.begin(), contents.images.end(),
                                    [kind](const ReleaseImage& i) { return i.kind == kind; });
    const std::string label = std::string(kind) == "boot" ? "Boot image: " : "Main image: ";
    lines.push_back(label +
                    (image == contents.images.end()
                         ? std::string("none")
                         : std::to_string(image->bytes) + " bytes, SHA-256 " + image->sha256));
  }
  return lines;
}

std::string VersionText(const std::string& version_line, const std::string& release_path) {
  std::string text = version_line + "\n";
  if (!WhyNotARelease(release_path).empty()) {
    return text + "no firmware\n";
  }
  try {
    for (const std::string& line : ReleaseLines(ReadReleaseContents(release_path))) {
      text += line + "\n";
    }
  } catch (const std::exception& error) {
    text += "damaged release: " + std::string(error.what()) + "\n";
  }
  return text;
}

}  // namespace zan
