// Taking the firmware members and the sound out of the program's file: the bodies of the
// sequencer's member steps and of the sound step of the incompatibility ending.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "payload/config.h"
#include "payload/log_sink.h"
#include "platform/file.h"

namespace zan {

enum class MemberKind { kBoot, kMain };

// What catalogue row 6 carries behind it when a member cannot be taken out.
constexpr int kOpenFailed = -1;        // the program's file cannot be opened
constexpr int kMalformedPayload = -2;  // the trailer's lengths place the member outside the file
constexpr int kImageNotIntelHex = -3;  // the image made from the member is not valid Intel HEX

// The files of the image being flashed, owned by the run that flashes it: the program names of
// the compressed copy and of the image that the member steps set (the upload sends the image and
// the sequencer deletes it), the image's size and the image itself.
struct MemberFiles {
  std::string copy_name;
  std::string image_name;
  // Size in bytes of the image file last decompressed.
  std::int32_t image_size = 0;
  // The image file last decompressed and checked, open for reading at its start: the upload
  // sends it through this descriptor. Closed (empty) when there is none.
  platform::File image_file;
};

// Sets the pair of names for kind.
void SetCurrentPair(MemberFiles& files, MemberKind kind);

// Sets the current pair, copies the member out of config.ExeName, where config.Published places
// it, into the compressed copy (read-only
// once written) and logs row 5 with ".  (1)" or ".  (2)". Returns true; or false after logging
// row 6, " " and kOpenFailed or kMalformedPayload, in which case no file is created. The
// temporary file failing is a platform::FileError.
bool ExtractMember(MemberKind kind, MemberFiles& files, const RunConfig& config,
                   const LogSink& log);

// Creates the image file afresh, expands the compressed copy into it with
// LZObj, deletes the copy, reopens the image (it must be the file created), sets it read-only,
// and checks every line of it as an Intel HEX record with an end record last. A checked image
// is left open in files.image_file with files.image_size set, and true is returned. An image that
// fails the check is deleted after logging row 6, " " and kImageNotIntelHex, and false is
// returned. Errors of the LZ library and of the file layer pass through; the copy then stays
// until the next clean-up.
bool UnpackMember(MemberKind kind, MemberFiles& files, const RunConfig& config, const LogSink& log);

// A member that does not expand to the size its header states (a damaged or cut stream, or a
// destination that could not take all of it) is never handed on as an image: UnpackMember
// deletes the image file and the copy and throws this.
class EImageIncomplete : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the 27958-byte sound to "~W~T~F~9.WAV" in the current directory (read-only once
// written), logging "Extracting WAV file." first in debug mode. Does nothing when config.ExeName
// cannot be opened or the sound does not lie inside it.
void ExtractSound(const RunConfig& config, const LogSink& log);

}  // namespace zan
