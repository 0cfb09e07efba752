// Who owns a device file: its owner's and its group's names, for telling a user who may not open
// a port whom to ask (or which group to join).
#pragma once

#include <optional>
#include <string>

namespace zan::platform {

struct DeviceOwner {
  std::string owner;  // the user's name, or the number when it has none
  std::string group;  // the group's name, or the number
};

// None when the file cannot be looked at.
std::optional<DeviceOwner> OwnerOf(const std::string& path);

}  // namespace zan::platform
