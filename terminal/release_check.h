// The command line's test of the file it is to run: a release, or a clear refusal.
#pragma once

#include <string>

namespace zan {

// 0 when program (the file given with --build when `given`, else the program's own file) holds
// a release. Otherwise one line on stderr, before anything is logged, and the exit status 4:
// "zanflash-cli: not a release: FILE: <why>" for a given file, or, for the program itself, that
// it carries no firmware and how to run a release. A file that passes has been taken
// (TakeRelease): the run uses the very bytes that were checked, whatever happens to the file.
int RefuseNonRelease(const std::string& program, bool given);

}  // namespace zan
