// The work of zanpack compress and zanpack expand, without the command line: each writes its
// output under a temporary name beside OUT and renames it over OUT only when it is complete, so
// that OUT either is the whole result or keeps what it held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zan::zanpack {

struct LZCommandOutcome {
  bool ok = false;
  std::string message;  // why not, when !ok: one line
  std::string dest;     // the output's name (derived from the stored name for expand IN)
  std::int32_t bytes = 0;
};

// Compresses in into the member out.
LZCommandOutcome CompressFile(const std::string& in, const std::string& out);
// Expands the member in (a plain file is copied) into out, or without out into the name
// stored in the member, in its folder, when that is a plain file name. A member whose stream
// ends before, or runs past, its header's UncompressedSize writes nothing.
LZCommandOutcome ExpandFile(const std::string& in, const std::optional<std::string>& out);

}  // namespace zan::zanpack
