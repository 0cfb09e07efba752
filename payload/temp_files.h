// The program's temporary files: fixed names, all in this run's own folder (the names that
// begin with "c:\" and those of the current directory alike), read-only once written, cleared
// before deleting.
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

// Creates the temporary file of that program name afresh: a left-over under the name is
// removed first, and the new file is made with O_EXCL and without following links, so whatever
// was planted there (a link, a hard link, a FIFO) is never written through. A refused run
// folder throws platform::FileError, as does a name that cannot be made.
platform::File CreateTempFile(const std::string& program_name);

// Sets the file read-only and hidden once written. Throws platform::FileError.
void MarkTempFile(const std::string& program_name);

// Clears the attributes of the file and deletes it. False when it was not there or could not be
// removed; never throws.
bool RemoveTempFile(const std::string& program_name) noexcept;

// Removes every temporary file the program may leave behind: the sound, the compressed copies,
// the images and two stray names in this run's folder; the same seven names directly in the
// drive-C folder, where older builds left them (regular files of this user only, never through
// a link); and the folders of runs that have ended without cleaning up. Failures are passed
// over without a word.
void DeleteTempFiles() noexcept;

}  // namespace zan
