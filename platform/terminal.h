// What a program may ask of the terminal behind one of its descriptors.
#pragma once

namespace zan::platform {

// True when the descriptor is a terminal.
bool IsTerminal(int fd);

// The terminal's width in columns, 0 when the descriptor is no terminal or does not say.
int TerminalColumns(int fd);

}  // namespace zan::platform
