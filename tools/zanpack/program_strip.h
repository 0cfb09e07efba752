// The program a release is built from, as a vendor may hand it over: straight from a development
// build, with its debug sections, it makes the release many times larger than the installed
// (stripped) program does. zanpack build warns about that, and --strip builds from a stripped
// copy.
#pragma once

#include <cstdint>
#include <string>

namespace zan::zanpack {

// The bytes of an ELF program's debug information and symbol tables: the sections that strip
// takes away (.debug_*, .zdebug_*, .symtab, .strtab; none of them loaded at run time). 0 for
// a program without them and for anything that is not a well-formed ELF file.
std::int64_t DebugSectionBytes(const std::string& program);

// Writes a stripped copy of the program at `program` to `copy` with strip(1), found on PATH.
// Throws std::runtime_error with the reason when strip is missing or fails.
void StripCopy(const std::string& program, const std::string& copy);

}  // namespace zan::zanpack
