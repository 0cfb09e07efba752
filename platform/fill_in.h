// Filling a text's numbered placeholders, for the sentences of every language. Plain C++.
#pragma once

#include <initializer_list>
#include <string>

namespace zan::platform {

// Fills %1 to %9 of pattern with args; "%%" is a percent sign; a placeholder without its
// value is left as it is.
std::string FillIn(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace zan::platform
