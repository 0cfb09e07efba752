// The application object's settings: its title (the caption of the general error box), its name
// and the program's icon.
#pragma once

class QApplication;
class QIcon;

namespace zan {

// "ZAN 56K q3 Modem Flash Utility" followed by four spaces.
extern const char kApplicationTitle[];

// "zanflash": the name the window system and the desktop entry know the program by.
extern const char kApplicationName[];

// The program's icon, from the window's resources.
QIcon ProgramIcon();

// Sets the application's name and icon. main() calls it once, before the window is created.
void SetUpApplication(QApplication& app);

}  // namespace zan
