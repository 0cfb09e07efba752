// A file's failure in the user's language: the sentence of a platform::FileError built anew from
// its parts in the column of the program's own texts. No Qt.
#pragma once

#include <optional>
#include <string>

#include "payload/own_texts.h"
#include "platform/file.h"

namespace zan {

// The error's sentence: in English its own what(), word for word; in the other languages the
// same parts in theirs. A FileError without parts is said as it is.
std::string FileErrorText(const platform::FileError& error);

// A reason alone ("it is a folder"), errno's text filling in where the reason has one.
std::string FileReasonText(platform::FileReason reason, int error_number = 0);

// errno's text: in English the system's own (strerror), in the other languages the table's;
// an errno the table lacks is "system error N" in them.
std::string SystemErrorText(int error_number);

// The same in a given column (1 to 5). In English FileErrorTextIn builds the sentence from its
// parts as the others do, which is how the table's English is held to what() word for word.
std::string FileErrorTextIn(int language_index, const platform::FileError& error);
std::string FileReasonTextIn(int language_index, platform::FileReason reason, int error_number = 0);
std::string SystemErrorTextIn(int language_index, int error_number);

// The text of the table that says errno in the other languages, if it has one.
std::optional<OwnText> SystemErrorTextOf(int error_number);

}  // namespace zan
