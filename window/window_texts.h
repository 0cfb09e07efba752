// The window's own English texts, each in one function, in one file, so that they can move into
// the table of the program's texts as a whole. Values with blanks to fill use numbered
// placeholders (%1, %2, ...) filled by the caller with QString::arg. UTF-8.
#pragma once

#include <QString>

namespace zan::texts {

// ---- The verdict strip: the word for each outcome.
QString WordFlashed();       // "Flashed"
QString WordUpToDate();      // "Up to date"
QString WordNothingToDo();   // "Nothing to do"
QString WordFailed();        // "Failed"
QString WordInterrupted();   // "Interrupted"
QString WordIncompatible();  // "Incompatible"
QString WordNoModem();       // "No modem"
QString WordStopped();       // "Stopped"
// The accessible name of the strip: %1 the word, %2 the sentence.
QString StripAccessibleName();

// ---- The box of a flash run that an error broke off. %1 the port and device.
QString FlashFailedTitle();
QString FlashFailedText();
QString LeftInBootLoader();
QString NotLeftInBootLoader();
QString PlugBackInAndStartOver();
QString StartOverAndFlashAgain();
// The row of a port that went away during the flash run.
QString RowWentAway();

// ---- The hint under the port rows. %1 the port (COM1), %2 the owner, %3 the group.
QString HintJoinGroup();
QString HintAskOwner();
QString HintBusy();  // %1 only

// ---- The event log's menu.
QString MenuCopy();
QString MenuSelectAll();
QString MenuSaveAs();
QString SaveEventsTitle();
QString SaveEventsFailed();  // %1 the file, %2 the reason

// ---- A file that is no release. %1 the file.
QString NotAReleaseLooksLikeHex();
QString NotAReleaseAtAll();
QString ChooseTheRelease();

}  // namespace zan::texts
