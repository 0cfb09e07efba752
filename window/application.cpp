#include "window/application.h"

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

const char kApplicationName[] = "zanflash";

void SetUpApplication(QApplication& app) {
  // The title is not the display name: X11 would append that to every window's caption. The
  // window system knows the program by its name instead (WM_CLASS, the Wayland app id), which
  // is the same for every release file, whatever that file is called, and matches the desktop
  // entry's StartupWMClass.
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationName));
  app.setWindowIcon(ProgramIcon());
}

}  // namespace zan
