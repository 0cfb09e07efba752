#pragma once

#include <string>
#include <utility>

namespace zan::sim {

// Keeps every image the boot loader received, exactly as it arrived, as image-001.hex,
// image-002.hex ... in one folder. A name already taken (by another instance sharing the
// folder, or an earlier run) is skipped, never overwritten. Without a folder it keeps nothing.
class ImageStore {
 public:
  explicit ImageStore(std::string dir) : dir_(std::move(dir)) {}

  bool enabled() const { return !dir_.empty(); }

  // Writes bytes to the next free name; returns its path, or "" with *error set.
  std::string Save(const std::string& bytes, std::string* error);

 private:
  std::string dir_;
  int next_ = 1;
};

}  // namespace zan::sim
