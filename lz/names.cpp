// The names the library derives: the compressed form of a file's name, and the name a member
// stores.

#include "lz/names.h"

#include "lz/lz.h"

namespace zan::lz {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  // Subtracting 32 turns 'a' (97) into 'A' (65). Bytes outside a to z pass unchanged, so accented
  // letters must match exactly.
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) {
      return false;
    }
  }
  return true;
}

std::string CompressedFileName(const std::string& name) {
  const std::size_t last_separator = name.find_last_of("/\\:");
  const std::size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a directory: "a.b/c" has no extension.
  const bool has_extension =
      dot != std::string::npos && (last_separator == std::string::npos || dot > last_separator);
  const std::string base = has_extension ? name.substr(0, dot) : name;
  std::string extension = has_extension ? name.substr(dot) : std::string();
  // The extension includes its dot, so size 2 means one real character. ".txt" becomes ".tx" plus
  // the mark; a missing extension or a bare "." becomes "." plus the mark.
  if (extension.size() >= 2) {
    extension.back() = kCompressedMark;
  } else {
    extension = std::string(".") + kCompressedMark;
  }
  return base + extension;
}

std::string ReadStoredName(const std::string& name, bool& is_member) {
  platform::File file = platform::File::OpenRead(name);
  HeaderBytes bytes{};
  is_member = IsLZMember(file, bytes);
  // The header is decoded only after IsLZMember has accepted the bytes.
  return is_member ? TLZHeader::Decode(bytes).FileName : name;
}

std::string StoredFileName(const std::string& name) {
  bool is_member = false;
  return ReadStoredName(name, is_member);
}

}  // namespace zan::lz
