#include "window/window_texts.h"

#include "payload/own_texts.h"

namespace zan::texts {

namespace {

// The pattern in the language of the moment; the caller fills it with QString::arg.
QString Pattern(OwnText text) {
  return QString::fromUtf8(OwnTextPattern(text, TextLanguage()));
}

}  // namespace

QString WordFlashed() {
  return Pattern(OwnText::kWinFlashed);
}
QString WordUpToDate() {
  return Pattern(OwnText::kWinUpToDate);
}
QString WordNothingToDo() {
  return Pattern(OwnText::kWinNothingToDo);
}
QString WordFailed() {
  return Pattern(OwnText::kWinFailed);
}
QString WordInterrupted() {
  return Pattern(OwnText::kWinInterrupted);
}
QString WordIncompatible() {
  return Pattern(OwnText::kWinIncompatible);
}
QString WordNoModem() {
  return Pattern(OwnText::kWinNoModem);
}
QString WordStopped() {
  return Pattern(OwnText::kWinStopped);
}
QString StripAccessibleName() {
  return Pattern(OwnText::kWinStripName);
}
QString FlashFailedTitle() {
  return Pattern(OwnText::kWinFlashFailedTitle);
}
QString FlashFailedText() {
  return Pattern(OwnText::kWinFlashFailedText);
}
QString LeftInBootLoader() {
  return Pattern(OwnText::kWinLeftInBootLoader);
}
QString NotLeftInBootLoader() {
  return Pattern(OwnText::kWinNotLeftInBootLoader);
}
QString PlugBackInAndStartOver() {
  return Pattern(OwnText::kWinPlugBackIn);
}
QString StartOverAndFlashAgain() {
  return Pattern(OwnText::kWinStartOverAndFlash);
}
QString RowWentAway() {
  return Pattern(OwnText::kWinRowWentAway);
}
QString HintJoinGroup() {
  return Pattern(OwnText::kWinHintJoinGroup);
}
QString HintAskOwner() {
  return Pattern(OwnText::kWinHintAskOwner);
}
QString HintBusy() {
  return Pattern(OwnText::kWinHintBusy);
}
QString MenuCopy() {
  return Pattern(OwnText::kMenuCopy);
}
QString MenuSelectAll() {
  return Pattern(OwnText::kMenuSelectAll);
}
QString MenuSaveAs() {
  return Pattern(OwnText::kMenuSaveAs);
}
QString SaveEventsTitle() {
  return Pattern(OwnText::kSaveEventsTitle);
}
QString SaveEventsFailed() {
  return Pattern(OwnText::kSaveEventsFailed);
}
QString NotAReleaseLooksLikeHex() {
  return Pattern(OwnText::kWinNotAReleaseHex);
}
QString NotAReleaseAtAll() {
  return Pattern(OwnText::kWinNotAReleaseAtAll);
}
QString ChooseTheRelease() {
  return Pattern(OwnText::kOpenReleaseToGoOn);
}

}  // namespace zan::texts
