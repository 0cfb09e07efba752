#include "payload/release.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "payload/config.h"
#include "payload/layout.h"
#include "payload/own_texts.h"
#include "payload/trailer.h"

namespace zan {

std::string WhyNotARelease(platform::File& file) {
  const std::int64_t eof = file.Size();
  if (eof < kTrailerSize) {
    return Say(OwnText::kWhyTooShort, {std::to_string(eof)});
  }
  TrailerBytes bytes{};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(file.fd(), bytes.data() + done, bytes.size() - done,
                static_cast<off_t>(eof - kTrailerSize + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return Say(OwnText::kWhyUnreadable, {std::strerror(errno)});
    }
    if (got == 0) {
      return Say(OwnText::kWhyEndedEarly);
    }
    done += static_cast<std::size_t>(got);
  }
  TTrailerConfig config;
  try {
    config = DecodeTrailer(bytes);
  } catch (const EIntOverflow&) {
    return Say(OwnText::kWhyHugeMember);
  }
  if (!SoundStretch(eof, config.BootLength, config.MainLength)) {
    return Say(OwnText::kWhyDoNotFit, {std::to_string(config.BootLength),
                                       std::to_string(config.MainLength), std::to_string(eof)});
  }
  if (config.ATI3Response.empty()) {
    return Say(OwnText::kWhyNoProduct);
  }
  return std::string();
}

namespace {

struct HeldRelease {
  std::string name;
  platform::File file;
};

HeldRelease& Held() {
  static HeldRelease held;
  return held;
}

}  // namespace

platform::File* OpenedRelease() {
  HeldRelease& held = Held();
  if (held.file.is_open() && held.name == ExeName) {
    return &held.file;
  }
  held.file = platform::File();
  try {
    held.file = platform::File::OpenRead(ExeName);
  } catch (const platform::FileError&) {
    return nullptr;
  }
  held.name = ExeName;
  return &held.file;
}

void CloseRelease() noexcept {
  Held().file = platform::File();
  Held().name.clear();
}

std::string WhyNotARelease(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::strerror(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
  }
  try {
    platform::File file = platform::File::OpenRead(path);
    return WhyNotARelease(file);
  } catch (const platform::FileError& error) {
    return error.error_number() == 0 ? std::string(error.what())
                                     : std::string(std::strerror(error.error_number()));
  }
}

}  // namespace zan
