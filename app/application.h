// The application object's settings: its title (the text of the task-bar button and of the
// general error box) and the program's icon.
#pragma once

class QApplication;
class QIcon;

namespace zan {

// "ZAN 56K q3 Modem Flash Utility" followed by four spaces.
extern const char kApplicationTitle[];

// The program's icon, from the window's resources.
QIcon ProgramIcon();

// Sets the application's title and icon. main() calls it once, before the window is created.
void SetUpApplication(QApplication& app);

}  // namespace zan
