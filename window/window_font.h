// The fonts of the window and its dialogs: "MS Sans Serif" with a character height of 11
// pixels (8 point at 96 pixels per inch), falling back to the system's sans-serif face where it
// is not installed.
#pragma once

#include <QFont>

namespace zan {

// The face of every control that asks for nothing else.
QFont WindowFont();
// The same face with a character height of pixel_height pixels, bold when asked.
QFont WindowFont(int pixel_height, bool bold);

}  // namespace zan
