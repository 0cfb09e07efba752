/*
 * Gives the application its display title and one window icon made of two embedded pictures, from
 * which Qt picks by the size it has to draw.
 */
#include "app/application.h"

#include <QApplication>
#include <QIcon>

namespace zan {

const char kApplicationTitle[] = "ZAN 56K q3 Modem Flash Utility    ";

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/zanflash/program_icon_32.png"));
  icon.addFile(QStringLiteral(":/zanflash/program_icon_64.png"));
  return icon;
}

void SetUpApplication(QApplication& app) {
  QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  app.setWindowIcon(ProgramIcon());
}

}  // namespace zan
