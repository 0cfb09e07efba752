// What a program may ask of the terminal behind one of its output streams.
#pragma once

#include <cstdio>

namespace zan::platform {

// True when the stream writes to a terminal.
bool IsTerminal(std::FILE* stream);

// The terminal's width in columns, 0 when the stream is no terminal or the terminal does not
// say.
int TerminalColumns(std::FILE* stream);

}  // namespace zan::platform
