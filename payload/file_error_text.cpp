#include "payload/file_error_text.h"

#include <cerrno>
#include <cstring>

#include "payload/own_texts.h"

namespace zan {

namespace {

using platform::FileAction;
using platform::FileReason;

// The texts stand in the order of the enums, from their first value that has words.
static_assert(static_cast<int>(OwnText::kFileExistsLeftAlone) -
                      static_cast<int>(OwnText::kFileOpen) ==
                  static_cast<int>(FileAction::kExistsLeftAlone) -
                      static_cast<int>(FileAction::kOpen),
              "one text per file action, in the enum's order");
static_assert(static_cast<int>(FileAction::kExistsLeftAlone) + 1 ==
                  static_cast<int>(FileAction::kCount),
              "the last action has its text");
static_assert(static_cast<int>(OwnText::kFileNotARegularFile) -
                      static_cast<int>(OwnText::kFileNotRegular) ==
                  static_cast<int>(FileReason::kNotARegularFile) -
                      static_cast<int>(FileReason::kNotRegular),
              "one text per file reason, in the enum's order");
static_assert(static_cast<int>(FileReason::kNotARegularFile) + 2 ==
                  static_cast<int>(FileReason::kCount),
              "only kNone follows the last reason with words");

OwnText TextOf(FileAction action) {
  return static_cast<OwnText>(static_cast<int>(OwnText::kFileOpen) + static_cast<int>(action) -
                              static_cast<int>(FileAction::kOpen));
}

OwnText TextOf(FileReason reason) {
  return static_cast<OwnText>(static_cast<int>(OwnText::kFileNotRegular) +
                              static_cast<int>(reason) - static_cast<int>(FileReason::kNotRegular));
}

struct SystemText {
  int error_number;
  OwnText text;
};

constexpr SystemText kSystemTexts[] = {
    {ENOENT, OwnText::kSysNoEntry},
    {EACCES, OwnText::kSysAccess},
    {EPERM, OwnText::kSysNotPermitted},
    {ENOSPC, OwnText::kSysNoSpace},
    {EDQUOT, OwnText::kSysQuota},
    {EROFS, OwnText::kSysReadOnly},
    {EEXIST, OwnText::kSysExists},
    {EISDIR, OwnText::kSysIsFolder},
    {ENOTDIR, OwnText::kSysNotFolder},
    {EFBIG, OwnText::kSysTooLarge},
    {EIO, OwnText::kSysInputOutput},
    {ELOOP, OwnText::kSysLinkLevels},
    {ENAMETOOLONG, OwnText::kSysNameTooLong},
    {EMFILE, OwnText::kSysTooManyOpen},
    {ENFILE, OwnText::kSysTooManyOpenInSystem},
    {ENOMEM, OwnText::kSysNoMemory},
    {EBUSY, OwnText::kSysBusy},
    {EINVAL, OwnText::kSysInvalid},
    {EBADF, OwnText::kSysBadDescriptor},
    {ETXTBSY, OwnText::kSysTextBusy},
    {ENXIO, OwnText::kSysNoDevice},
    {EAGAIN, OwnText::kSysTryAgain},
};

}  // namespace

std::optional<OwnText> SystemErrorTextOf(int error_number) {
  for (const SystemText& known : kSystemTexts) {
    if (known.error_number == error_number) {
      return known.text;
    }
  }
  return std::nullopt;
}

std::string SystemErrorTextIn(int language_index, int error_number) {
  if (error_number == 0) {
    return std::string();
  }
  if (language_index == 1) {
    return std::strerror(error_number);
  }
  if (const std::optional<OwnText> text = SystemErrorTextOf(error_number)) {
    return SayIn(language_index, *text);
  }
  return SayIn(language_index, OwnText::kSysOther, {std::to_string(error_number)});
}

std::string FileReasonTextIn(int language_index, FileReason reason, int error_number) {
  switch (reason) {
    case FileReason::kSystem:
      return SystemErrorTextIn(language_index, error_number);
    case FileReason::kNone:
    case FileReason::kCount:
      return std::string();
    default:
      return SayIn(language_index, TextOf(reason),
                   {SystemErrorTextIn(language_index, error_number)});
  }
}

std::string FileErrorTextIn(int language_index, const platform::FileError& error) {
  const FileAction action = error.action();
  if (action == FileAction::kOther || action == FileAction::kCount) {
    return error.what();
  }
  const std::string why =
      platform::FileReasonHasValues(error.reason())
          ? SayIn(language_index, TextOf(error.reason()), {error.value1(), error.value2()})
          : FileReasonTextIn(language_index, error.reason(), error.error_number());
  return platform::FileActionNamesPath(action)
             ? SayIn(language_index, TextOf(action), {error.path(), why})
             : SayIn(language_index, TextOf(action), {why});
}

std::string SystemErrorText(int error_number) {
  return SystemErrorTextIn(TextLanguage(), error_number);
}

std::string FileReasonText(FileReason reason, int error_number) {
  return FileReasonTextIn(TextLanguage(), reason, error_number);
}

std::string FileErrorText(const platform::FileError& error) {
  // English is the sentence the error was made with, whatever the system said in it.
  const int language = TextLanguage();
  return language == 1 ? std::string(error.what()) : FileErrorTextIn(language, error);
}

}  // namespace zan
