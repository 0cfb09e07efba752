/*
 * Builds the window's texts as QStringLiteral data, so a call formats nothing and keeps no state.
 * Texts with %1, %2 or %3 come back unfilled, and the caller must supply the values in that
 * numbering.
 */
#include "window/window_texts.h"

namespace zan::texts {

QString WordFlashed() {
  return QStringLiteral("Flashed");
}
QString WordUpToDate() {
  return QStringLiteral("Up to date");
}
QString WordNothingToDo() {
  return QStringLiteral("Nothing to do");
}
QString WordFailed() {
  return QStringLiteral("Failed");
}
QString WordInterrupted() {
  return QStringLiteral("Interrupted");
}
QString WordIncompatible() {
  return QStringLiteral("Incompatible");
}
QString WordNoModem() {
  return QStringLiteral("No modem");
}
QString WordStopped() {
  return QStringLiteral("Stopped");
}
QString StripAccessibleName() {
  return QStringLiteral("%1: %2");
}

QString FlashFailedTitle() {
  return QStringLiteral("The flash failed");
}
QString FlashFailedText() {
  return QStringLiteral("The flash of %1 failed.");
}
QString LeftInBootLoader() {
  return QStringLiteral("The modem is left in its boot loader, without its code.");
}
QString NotLeftInBootLoader() {
  return QStringLiteral("The modem was not left in its boot loader: its code is as it was.");
}
// Its wording holds only for a modem left in its boot loader, so it goes with LeftInBootLoader,
// not with NotLeftInBootLoader.
QString PlugBackInAndStartOver() {
  return QStringLiteral(
      "Plug the modem back in (or check its cable and power) and press Start Over: the scan "
      "finds it in its boot loader and flashes it again.");
}
QString StartOverAndFlashAgain() {
  return QStringLiteral(
      "Check the cable and the modem's power, then press Start Over and flash it again.");
}
QString RowWentAway() {
  return QStringLiteral("gone during the flash run");
}

// QString::arg replaces every occurrence of a number, so one group value fills both %3: with
// "dialout" the command reads "usermod -aG dialout $USER". $USER is no placeholder and stays for
// the shell to expand.
QString HintJoinGroup() {
  return QStringLiteral("%1: owned by %2, group %3. Join it (usermod -aG %3 $USER), log in again.");
}
QString HintAskOwner() {
  return QStringLiteral("%1: owned by %2, group %3. Ask %2 to let you use it, then Start Over.");
}
QString HintBusy() {
  return QStringLiteral("%1: another program holds the device. Close it, then Start Over.");
}

QString MenuCopy() {
  return QStringLiteral("&Copy");
}
// The & marks the mnemonic; C, L and V differ, so each key picks one entry of this menu.
QString MenuSelectAll() {
  return QStringLiteral("Select A&ll");
}
QString MenuSaveAs() {
  return QStringLiteral("Sa&ve As\u2026");
}
QString SaveEventsTitle() {
  return QStringLiteral("Save Events As");
}
// A file name may itself contain "%2"; filling both values in one arg(file, reason) call keeps it
// from being replaced, which chained calls would not.
QString SaveEventsFailed() {
  return QStringLiteral("The events could not be saved to %1: %2");
}

QString NotAReleaseLooksLikeHex() {
  return QStringLiteral(
      "%1 is not a ZAN 56K q3 flash release. It looks like a firmware image (Intel HEX). Choose "
      "the release program you received.");
}
QString NotAReleaseAtAll() {
  return QStringLiteral(
      "%1 is not a ZAN 56K q3 flash release. Choose the release program you received.");
}
QString ChooseTheRelease() {
  return QStringLiteral("Open a release of the flash utility to go on.");
}

}  // namespace zan::texts
