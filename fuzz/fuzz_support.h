// What every fuzz target shares: a check that turns a broken property into a crash the fuzzer
// records, a private scratch folder for targets that need real files, and plain file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zan::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Prints what failed and aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define ZAN_FUZZ_CHECK(condition, what)              \
  do {                                               \
    if (!(condition)) {                              \
      ::zan::fuzz::Fail(__FILE__, __LINE__, (what)); \
    }                                                \
  } while (false)

// A folder of this process under $TMPDIR (or /tmp), made on first use and removed with
// everything in it when the process ends normally.
const std::string& ScratchFolder();
// Removes every entry of the scratch folder.
void EmptyScratchFolder();
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& path);

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
Bytes ReadWholeFile(const std::string& path);

}  // namespace zan::fuzz
