// What makes a file a release: the program followed by its payload, with a configuration
// trailer at the end whose pieces (sound, boot-code member, main-code member) all lie inside the
// file and whose product text is not empty. The bare program, a firmware image, an LZ member or
// anything else is not one. No Qt.
#pragma once

#include <optional>
#include <string>

#include "payload/trailer.h"
#include "platform/file.h"

namespace zan {

// The last 193 bytes of the open file, where a release keeps its configuration: nothing when
// the file is shorter or ends while they are read. A failing read throws FileError. The file
// position is left alone.
std::optional<TrailerBytes> ReadTrailerBytes(platform::File& file);

// Empty when the open file holds a release; otherwise why it does not, in plain English
// ("it is too short to carry a configuration", ...), for a message such as
// "not a release: <reason>". Reads the last 193 bytes; the file position is left alone.
std::string WhyNotARelease(platform::File& file);

// The same for the file at path: a missing file, a folder, a device or a FIFO is no release
// either (it is never read from). Never throws.
std::string WhyNotARelease(const std::string& path);

// The bytes of the open release that a run uses (sound, members and trailer: everything from
// the sound's first byte to the end) in a sealed private copy (platform::File::SealedCopy), so
// that nothing done to the file afterwards reaches the run. A file whose trailer cannot be read
// or whose pieces do not fit is copied whole, so that the copy gives every answer the file
// would. A file that is sealed already (the copy of another process, inherited) is taken as it
// is. Throws FileError.
platform::File SealedRelease(platform::File& file);

// The release this process runs, taken once: on the first call for path (the run's ExeName: the
// start-up step's reading of the trailer, or TakeRelease before it) its bytes go into a
// SealedRelease, and that copy serves every later read of the trailer, the members and the
// sound, Start Over included; the file on disk is never read again. Taken anew only when path
// names another file. Null when path cannot be read (the call tries again next time).
platform::File* OpenedRelease(const std::string& path);

// Takes the release at path at once, as OpenedRelease() does for it, so that a front end can
// check the very bytes the run will use before it starts. Throws FileError.
platform::File& TakeRelease(const std::string& path);

// Closes the release held by OpenedRelease().
void CloseRelease() noexcept;

}  // namespace zan
