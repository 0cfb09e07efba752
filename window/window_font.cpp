#include "window/window_font.h"

#include <QStringList>

namespace zan {

namespace {

const QString kFace = QStringLiteral("MS Sans Serif");

// Where the face is missing, the faces closest to its width come first, so that captions keep
// to the room their controls were laid out for.
void AddSubstitutes() {
  static const bool added = []() {
    QFont::insertSubstitutions(
        kFace, {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                QStringLiteral("DejaVu Sans")});
    return true;
  }();
  (void)added;
}

}  // namespace

QFont WindowFont() {
  return WindowFont(11, false);
}

QFont WindowFont(int pixel_height, bool bold) {
  AddSubstitutes();
  QFont font(kFace);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  font.setBold(bold);
  return font;
}

}  // namespace zan
