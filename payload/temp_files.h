// The program's temporary files: fixed names, in the current directory or in the root of
// drive C: (the names that begin with "c:\"), read-only once written, cleared before deleting.
#pragma once

#include <string>

#include "platform/file.h"

namespace zan {

constexpr const char kTrailerCopyName[] = "~1~w~1~z.$$$";
constexpr const char kSoundFileName[] = "~W~T~F~9.WAV";
constexpr const char kBootCopyName[] = "c:\\~1~Z~6~Z.$$$";
constexpr const char kBootImageName[] = "c:\\~1~Z~6~X.$$$";
constexpr const char kMainCopyName[] = "c:\\~1~Z~6~1.$$$";
constexpr const char kMainImageName[] = "c:\\~1~Z~6~2.$$$";
// Names that no step writes but that the clean-up removes all the same.
constexpr const char kStrayTrailerCopyName[] = "c:\\~1~W~1~Z.$$$";
constexpr const char kStrayName[] = "c:\\~1~W~1~X.$$$";

// Creates (or empties) the temporary file of that program name. A symbolic link under the name
// is never followed, and a drive-C folder that is a link or someone else's is refused; both
// throw platform::FileError.
platform::File CreateTempFile(const std::string& program_name);

// Sets the file read-only and hidden once written. Throws platform::FileError.
void MarkTempFile(const std::string& program_name);

// Clears the attributes of the file and deletes it. False when it was not there or could not be
// removed; never throws.
bool RemoveTempFile(const std::string& program_name) noexcept;

// Removes every temporary file the program may leave behind: the sound, the compressed copies,
// the images and two stray names. Failures are passed over without a word.
void DeleteTempFiles() noexcept;

}  // namespace zan
