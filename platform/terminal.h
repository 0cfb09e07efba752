// What a program may ask of the terminal behind one of its output streams.
#pragma once

#include <cstdio>
#include <string>

namespace zan::platform {

// True when the stream writes to a terminal.
bool IsTerminal(std::FILE* stream);

// The terminal's width in columns, 0 when the stream is no terminal or the terminal does not
// say.
int TerminalColumns(std::FILE* stream);

// The terminal's height in lines, 0 when the stream is no terminal or the terminal does not say.
int TerminalRows(std::FILE* stream);

// True when both streams write to one terminal (one device, whatever its names).
bool SameTerminal(std::FILE* a, std::FILE* b);

// Writes all of `bytes` at once, past the stream's buffer (flushed first): to its descriptor, or
// for a queued standard stream, to its queue as one piece. False when the terminal refused them.
bool WriteToTerminal(std::FILE* stream, const std::string& bytes);

}  // namespace zan::platform
