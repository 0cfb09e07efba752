/*
 * Gives fuzz targets real files to work on and a way to stop on a broken property. The scratch
 * folder's path lives in one static string, empty until the folder is made, and both emptying and
 * the removal at exit walk it through RemoveTree. File helpers report errors through Fail, while
 * removal ignores them.
 */
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zan::fuzz {

namespace {

void RemoveTree(const std::string& path, bool keep_top) {
  for (const std::string& name : FolderNames(path)) {
    std::string child = path;
    child += '/';
    child += name;
    // unlink refuses a directory, which leads to the recursion; a symbolic link is removed itself,
    // so its target is never entered.
    if (::unlink(child.c_str()) != 0) {
      RemoveTree(child, false);
    }
  }
  if (!keep_top) {
    ::rmdir(path.c_str());
  }
}

std::string& FolderPath() {
  static std::string path;
  return path;
}

void RemoveScratchFolder() {
  if (!FolderPath().empty()) {
    RemoveTree(FolderPath(), false);
  }
}

}  // namespace

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  // abort skips atexit handlers, so the scratch folder stays on disk after a failure.
  std::abort();
}

const std::string& ScratchFolder() {
  std::string& path = FolderPath();
  if (path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zan-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      Fail(__FILE__, __LINE__, "cannot make a scratch folder: " + std::string(strerror(errno)));
    }
    path = pattern;
    // Registered after the static path was constructed, so the handler runs before that string is
    // destroyed.
    std::atexit(RemoveScratchFolder);
  }
  return path;
}

void EmptyScratchFolder() {
  RemoveTree(ScratchFolder(), true);
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // A folder that cannot be opened looks the same as an empty one.
  if (dir == nullptr) {
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  ::closedir(dir);
  // readdir promises no order; sorting lets callers compare against fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWholeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  ZAN_FUZZ_CHECK(fd >= 0, "cannot create " + path);
  std::size_t done = 0;
  while (done < size) {
    // A write may take only part: 4096 of 10000 bytes leaves 5904 for the next round.
    const ssize_t n = ::write(fd, data + done, size - done);
    ZAN_FUZZ_CHECK(n > 0, "cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

Bytes ReadWholeFile(const std::string& path) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  ZAN_FUZZ_CHECK(fd >= 0, "cannot open " + path);
  std::uint8_t block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    ZAN_FUZZ_CHECK(n >= 0, "cannot read " + path);
    if (n == 0) {
      break;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace zan::fuzz
