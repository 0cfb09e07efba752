// The one conversion from the engine's Windows-1252 texts to Qt's strings, for the front ends.
#pragma once

#include <QString>

#include <string>

namespace zan {

QString FromWin1252(const std::string& text);

}  // namespace zan
