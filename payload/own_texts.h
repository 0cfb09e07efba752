// The program's own texts: everything a user reads that is not a row of the message catalogue
// (verdicts and reasons, the port table, progress words, signal messages, the window's
// questions and boxes, the bench table, --list-ports and the run log's headings), each in the
// five languages of the catalogue. Texts are UTF-8; values go in through numbered placeholders
// (%1 to %9), so that each language can put them where its sentence wants them. No Qt.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/fill_in.h"

namespace zan {

namespace platform {
struct ParsedArguments;
}  // namespace platform

enum class OwnText : int {
  // Verdicts: the closing line and the next step.
  kWhere,  // the port and device in front of a verdict
  kPortAndDevice,
  kNoDevice,
  kImageBoot,
  kImageMain,
  kImageBytes,
  kAnd,
  kSeconds,
  kFlashed,
  kNotNeeded,
  kImageNotTaken,
  kNothingProgrammed,
  kNoBootLoader,
  kNoHexProgramming,
  kUploadBrokeBoot,
  kUploadBrokeMain,
  kUnpluggedBoot,
  kUnpluggedMain,
  kRxTimeoutBoot,
  kRxTimeoutMain,
  kNoVerdictBoot,
  kNoVerdictMain,
  kCodeNotStartedBoot,
  kCodeNotStartedMain,
  kBootLoaderNoAnswer,
  kBootLoaderAnswered,
  kFlashError,
  kFlashErrorUploadBoot,
  kFlashErrorUploadMain,
  kIncompatible,
  kInterruptedBy,
  kInterruptedClosed,
  kLeftInBootLoader,
  kNotLeftInBootLoader,
  kSomeSignal,
  kNoModemFound,
  kNoModemFoundOn,
  kModemFoundOn,
  kModemsFoundOn,
  kComSelected,
  kFlashItWithOption,
  kStoppedBefore,
  kPortNotSelectable,
  kAskedPortNotSelectable,
  kNoBoxTicked,
  kEndedEarly,
  kMayBeInBootLoader,
  kNextRunAgain,
  kNextFreePort,
  kNextAskPermission,
  kNextOtherRelease,
  kNextCheckCable,
  kNextFlash,
  kNextSeeLog,
  // What a port's probe found, in the verdict and beside the port rows.
  kProbeModem,
  kProbeOtherProduct,
  kProbeBootLoader,
  kProbeNothing,
  kProbeBusy,
  kProbePermission,
  kProbeOwnerGroup,
  kProbeNoSuchDevice,
  kProbeNotSerial,
  kReasonPermissionAsk,
  kReasonPermissionDialout,
  kReasonPermissionOwner,
  kReasonPortFailed,
  kReasonNothingAnswered,
  // Errors of the serial port.
  kPortErrorNoSuchDevice,
  kPortErrorNotSerial,
  kPortErrorPermission,
  kPortErrorBusy,
  kPortErrorGone,
  kPortErrorOverflow,
  // The port table and the progress.
  kRowSelected,
  kRowSelectable,
  kUploadLine,
  kProgressBytes,
  kProgressLeft,
  // The end on a signal.
  kStoppedBy,
  kStoppedInFlashNotLeft,
  kStoppedInFlashLeft,
  kBenchStopped,
  kBenchNoneLeft,
  kBenchLeftIn,
  // The window.
  kExitQuestion,
  kSaveEventsTitle,
  kSaveEventsFilter,
  kSaveEventsFailed,
  kMenuCopy,
  kMenuSelectAll,
  kMenuSaveAs,
  kNoFirmware,
  kOpenReleaseToGoOn,
  kOpenReleaseButton,
  kOpenReleaseTitle,
  kNotARelease,
  // Bad usage of zanflash-cli.
  kUsageTryHelp,
  kUsageUnknownOption,
  kUsageTakesNoValue,
  kUsageNeedsValue,
  kUsageUnexpectedArgument,
  kUsageNeedsFileName,
  kUsageDescriptor,
  kUsageGivenOnce,
  kUsagePort,
  kUsageCom,
  // Files that are no release.
  kWhyTooShort,
  kWhyUnreadable,
  kWhyEndedEarly,
  kWhyNotReadable,
  kWhyHugeMember,
  kWhyDoNotFit,
  kWhyNoProduct,
  kCliNotARelease,
  kCliNoFirmware,
  // The window's verdict strip, its failed-flash box and the hints beside the rows.
  kWinFlashed,
  kWinUpToDate,
  kWinNothingToDo,
  kWinFailed,
  kWinInterrupted,
  kWinIncompatible,
  kWinNoModem,
  kWinStopped,
  kWinStripName,
  kWinFlashFailedTitle,
  kWinFlashFailedText,
  kWinLeftInBootLoader,
  kWinNotLeftInBootLoader,
  kWinPlugBackIn,
  kWinStartOverAndFlash,
  kWinRowWentAway,
  kWinHintJoinGroup,
  kWinHintAskOwner,
  kWinHintBusy,
  kWinNotAReleaseHex,
  kWinNotAReleaseAtAll,
  // The bench table.
  kBenchDevice,
  kBenchProduct,
  kBenchOutcome,
  kBenchBytes,
  kBenchTime,
  kBenchRunning,
  kBenchFlashed,
  kBenchUpToDate,
  kBenchFailed,
  kBenchNoModem,
  kBenchIncompatible,
  kBenchError,
  kBenchStoppedWord,
  // --list-ports.
  kListComPorts,
  kListDevicesFound,
  kListNone,
  kListOnBoard,
  kListLeftOut,
  kListDescription,
  kListManufacturer,
  kListSerialNumber,
  kSourceOption,
  kSourceEnvironment,
  kSourceDiscovered,
  kSourceLegacy,
  kSourceNone,
  // --identify.
  kIdFoundModem,
  kIdFoundOther,
  kIdFoundBootLoader,
  kIdFoundNothing,
  kIdFoundBusy,
  kIdFoundPermission,
  kIdFoundNoDevice,
  kIdFoundNotSerial,
  kIdFromOption,
  kIdFromEnvironment,
  kIdFromDiscovery,
  kIdFits,
  kIdOtherProduct,
  kIdOtherCountry,
  kIdNoModem,
  kIdIsOtherCountry,
  kIdIsOtherProduct,
  kIdFitsOn,
  kIdFitsNone,
  kIdNoModemFound,
  kIdAnswered,
  kIdProduct,
  kIdCountry,
  kIdState,
  kIdRelease,
  kIdNotInTable,
  kIdCodeCorrupt,
  kIdCodeMissing,
  kIdNotStarted,
  kIdCodeRuns,
  kIdBootLoaderCountry,
  // The run log.
  kLogTitle,
  kLogWritten,
  kLogRelease,
  kLogProduct,
  kLogImageUploaded,
  kLogPort,
  kLogNoneSelected,
  kLogEventLog,
  kLogEvents,
  kLogVerdict,
  kLogExitStatus,
  kLogIdentified,
  kLogNoAnswer,
  kLogNoReleaseCountry,
  kLogImageAti0,
  kLogImageSent,
  kNoRunLog,
  // What failed on a file: the actions (as platform::FileAction), then the reasons.
  kFileOpen,
  kFileCreate,
  kFileRead,
  kFileWrite,
  kFileSeekIn,
  kFileQuery,
  kFileSetAttributes,
  kFileSetTime,
  kFileClose,
  kFileCopy,
  kFileSealCopy,
  kFileReopen,
  kFileCreateFolder,
  kFileReadCurrentDirectory,
  kFileFolder,
  kFileDriveCFolder,
  kFileMakeEventPipe,
  kFileRunLogFolder,
  kFileExamine,
  kFileCreateFolderIn,
  kFileCreateBeside,
  kFileSetPermissions,
  kFileReplace,
  kFileExistsLeftAlone,
  kFileNotRegular,
  kFileItIsLink,
  kFileItIsFolder,
  kFileItIsNotRegular,
  kFileItIsRelease,
  kFileNoTemporaryName,
  kFileItNamesFolder,
  kFileReplaced,
  kFileShortCopy,
  kFileTemporaryReplaced,
  kFileIsLink,
  kFileIsNotFolder,
  kFileCannotBeOpened,
  kFileOtherUser,
  kFileCannotBeCreated,
  kFileCannotBeExamined,
  kFileOthersMayWrite,
  kFileNoRunFolder,
  kFileRunFoldersTaken,
  kFileNoStandIn,
  kFileALink,
  kFileAFolder,
  kFileAFifo,
  kFileADevice,
  kFileASocket,
  kFileNotARegularFile,
  kImageIncomplete,  // a member that did not expand whole
  // errno's texts, for the languages other than English (English says the system's own).
  kSysNoEntry,
  kSysAccess,
  kSysNotPermitted,
  kSysNoSpace,
  kSysQuota,
  kSysReadOnly,
  kSysExists,
  kSysIsFolder,
  kSysNotFolder,
  kSysTooLarge,
  kSysInputOutput,
  kSysLinkLevels,
  kSysNameTooLong,
  kSysTooManyOpen,
  kSysTooManyOpenInSystem,
  kSysNoMemory,
  kSysBusy,
  kSysInvalid,
  kSysBadDescriptor,
  kSysTextBusy,
  kSysNoDevice,
  kSysTryAgain,
  kSysOther,
  // zanflash-cli: more bad usage, and the end of a run.
  kUsageEventsFdNotOpen,
  kUsageNotWithIdentify,
  kUsageRefusingLog,
  kStdoutLinesLeftOut,
  // The bench: the live block's count line, its refusals.
  kLiveStarting,
  kLiveUploading,
  kLiveDone,
  kLiveFailed,
  kLiveNoModem,
  kLiveIncompatible,
  kLiveStopped,
  kLiveSeparator,
  kBenchTooMany,
  kBenchDeviceFits,
  kBenchDevicesFit,
  kBenchNoDevice,
  kBenchNoComDevice,
  kBenchNoPortDevice,
  kBenchCannotStart,
  kBenchKilledInUpload,
  // zanpack: bad usage and its own refusals (its user's locale speaks).
  kPackGoesBeforeCommand,
  kPackNoCommand,
  kPackUnknownCommand,
  kPackCountryIndex,
  kPackGivenTwice,
  kPackRequired,
  kPackLanguage,
  kPackNoCountry,
  kPackNoMainModel,
  kPackFileRequired,
  kPackOneFile,
  kPackUsageCompress,
  kPackUsageExpand,
  kPackNotRegular,
  kPackWarningLines,
  kPackLines,
  kPackNotWin1252,
  kPackTextTooLong,
  kPackMemberTooLarge,
  kPackMembersTooLarge,
  kPackNotWave,
  kPackSoundSize,
  kPackRiffSize,
  kPackCannotRunStrip,
  kPackCannotWaitStrip,
  kPackStripFailed,
  kPackDebugWarning,
  kPackNotARelease,
  kPackNoTrailer,
  kPackBootCodeMember,
  kPackMainCodeMember,
  kPackMemberOutside,
  kPackMemberNotLz,
  kPackMemberSizes,
  kPackNameTheOutput,
  kPackStoresNoName,
  kPackNotWritten,
  kPackDamaged,
  // Intel HEX images: why zanpack build refuses one, what it warns about.
  kHexEmptyLine,
  kHexNoColon,
  kHexBadCharacter,
  kHexOddDigits,
  kHexTooShort,
  kHexCountMismatch,
  kHexUnknownType,
  kHexTypeCount,
  kHexChecksum,
  kHexTextAfterEnd,
  kHexCtrlZBeforeEnd,
  kHexNoEnd,
  kHexNoteBlankLine,
  kHexNoteTrailingBlanks,
  kHexNoteBareLineFeed,
  kHexNoteAfterEnd,
  kCount  // not a text
};

constexpr int kOwnTextCount = static_cast<int>(OwnText::kCount);

// The column of the program's own texts (1 English, 2 German, 3 French, 4 Italian, 5 Spanish):
// the release's language once a release's configuration was applied, before that the user's
// locale.
int TextLanguage();
// Called when a release's configuration is applied: from then on its language column (1 to 5;
// English outside) is the column.
void UseReleaseLanguage(int language_index);
// Back to the locale's column (tests, and a program that drops its release).
void ForgetReleaseLanguage();

// The column the locale names: LC_ALL, else LC_MESSAGES, else LANG, by their language part
// ("de_DE.UTF-8" is German); English where none of them names one of the five.
int LocaleLanguage();
int LanguageOfLocaleName(const std::string& name);
// The two-letter code of a column ("en", "de", "fr", "it", "es").
const char* LanguageCode(int language_index);

// A text in the current column, or in a given one (1 to 5; anything else is English), its
// placeholders filled with args in order (%1 is the first).
std::string Say(OwnText text, std::initializer_list<std::string> args = {});
std::string SayIn(int language_index, OwnText text, std::initializer_list<std::string> args = {});
// The same in Windows-1252, for texts that the engine keeps as the catalogue's bytes.
std::string Say1252(OwnText text, std::initializer_list<std::string> args = {});

// The pattern itself, placeholders unfilled; and the name of a text, for the list of texts.
const char* OwnTextPattern(OwnText text, int language_index);
const char* OwnTextName(OwnText text);
// The group a text belongs to, for the list of texts ("Verdicts", "Run log", ...).
const char* OwnTextGroup(OwnText text);

// Fills %1 to %9 of pattern with args; "%%" is a percent sign; a placeholder without its
// value is left as it is.
using platform::FillIn;

// Characters on the screen of a UTF-8 text (each code point one), for lining texts up.
std::size_t ScreenWidth(const std::string& utf8);

// A number with one decimal in the column's way of writing it ("2.5", "2,5").
std::string Decimal(double value, int language_index);

// What an option table found wrong with a command line, in the current column's words (its
// own English where it found another kind of problem); "" when it found none.
std::string UsageProblemText(const platform::ParsedArguments& parsed);

}  // namespace zan
