#include "tools/zanpack/program_strip.h"

#include "payload/file_error_text.h"
#include "payload/own_texts.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace zan::zanpack {

namespace {

constexpr std::uint64_t kSectionIsLoaded = 0x2;  // SHF_ALLOC

// Little- or big-endian unsigned field of width bytes at offset; false when it lies outside.
bool Field(const std::string& bytes, std::uint64_t offset, int width, bool little,
           std::uint64_t& value) {
  if (offset > bytes.size() || bytes.size() - offset < static_cast<std::uint64_t>(width)) {
    return false;
  }
  value = 0;
  for (int i = 0; i < width; ++i) {
    const int at = little ? width - 1 - i : i;
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<unsigned>(at)]);
  }
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::int64_t DebugSectionBytes(const std::string& program) {
  if (program.size() < 16 || program.compare(0, 4,
                                             "\x7F"
                                             "ELF") != 0) {
    return 0;
  }
  const bool wide = program[4] == 2;    // ELFCLASS64
  const bool little = program[5] == 1;  // ELFDATA2LSB
  if ((program[4] != 1 && !wide) || (program[5] != 1 && program[5] != 2)) {
    return 0;
  }
  const int address = wide ? 8 : 4;
  std::uint64_t table = 0, entry_size = 0, count = 0, names_index = 0;
  if (!Field(program, wide ? 0x28 : 0x20, address, little, table) ||
      !Field(program, wide ? 0x3A : 0x2E, 2, little, entry_size) ||
      !Field(program, wide ? 0x3C : 0x30, 2, little, count) ||
      !Field(program, wide ? 0x3E : 0x32, 2, little, names_index) || table == 0 || count == 0 ||
      names_index >= count || entry_size < (wide ? 0x40u : 0x28u)) {
    return 0;
  }
  // Section header fields: name, type, flags, address, offset, size.
  const auto section = [&](std::uint64_t index, std::uint64_t& name, std::uint64_t& flags,
                           std::uint64_t& offset, std::uint64_t& size) {
    const std::uint64_t at = table + index * entry_size;
    return Field(program, at, 4, little, name) && Field(program, at + 8, address, little, flags) &&
           Field(program, at + (wide ? 0x18 : 0x10), address, little, offset) &&
           Field(program, at + (wide ? 0x20 : 0x14), address, little, size);
  };
  std::uint64_t unused = 0, names_offset = 0, names_size = 0;
  if (!section(names_index, unused, unused, names_offset, names_size) ||
      names_offset > program.size() || program.size() - names_offset < names_size) {
    return 0;
  }
  const std::string names = program.substr(names_offset, names_size);
  std::int64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t name = 0, flags = 0, offset = 0, size = 0;
    if (!section(i, name, flags, offset, size) || name >= names.size()) {
      return 0;
    }
    const std::string section_name = names.c_str() + name;
    const bool removable = StartsWith(section_name, ".debug") ||
                           StartsWith(section_name, ".zdebug") || section_name == ".symtab" ||
                           section_name == ".strtab";
    if (removable && (flags & kSectionIsLoaded) == 0 && size <= program.size()) {
      total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

void StripCopy(const std::string& program, const std::string& copy) {
  // No shell: the names go to strip as they are, after "--" so that none is taken for an option.
  std::vector<std::string> words = {"strip", "-o", copy, "--", program};
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, "strip", nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    throw std::runtime_error(Say(OwnText::kPackCannotRunStrip, {SystemErrorText(error)}));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw std::runtime_error(Say(OwnText::kPackCannotWaitStrip, {SystemErrorText(errno)}));
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(Say(OwnText::kPackStripFailed, {program}));
  }
}

}  // namespace zan::zanpack
