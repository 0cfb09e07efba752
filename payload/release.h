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

// The release this process runs, open for reading: ExeName is opened on the first call (the
// start-up step's reading of the trailer) and the same descriptor serves every later read of
// the trailer, the members and the sound, Start Over included, so that another file put under
// the name meanwhile changes nothing. Opened anew only when ExeName names another path. Null
// when ExeName cannot be opened (the call tries again next time).
platform::File* OpenedRelease();

// Closes the release held by OpenedRelease().
void CloseRelease() noexcept;

}  // namespace zan
