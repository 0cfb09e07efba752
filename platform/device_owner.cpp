/*
 * Looks up the owner and group of a path with stat, then turns the two numbers into names through
 * the user and group databases. A failed stat gives no result, while a failed name lookup only
 * leaves the number in place.
 */
#include "platform/device_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace zan::platform {

namespace {

std::size_t BufferSize() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  return size > 0 ? static_cast<std::size_t>(size) : 16384;
}

}  // namespace

std::optional<DeviceOwner> OwnerOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  DeviceOwner owner{std::to_string(info.st_uid), std::to_string(info.st_gid)};
  std::vector<char> buffer(BufferSize());
  passwd user{};
  passwd* found_user = nullptr;
  if (::getpwuid_r(info.st_uid, &user, buffer.data(), buffer.size(), &found_user) == 0 &&
      found_user != nullptr) {
    owner.owner = found_user->pw_name;
  }
  // The buffer can be used again here: the user's name has already been copied out of it into
  // owner.
  group grp{};
  group* found_group = nullptr;
  if (::getgrgid_r(info.st_gid, &grp, buffer.data(), buffer.size(), &found_group) == 0 &&
      found_group != nullptr) {
    owner.group = found_group->gr_name;
  }
  return owner;
}

}  // namespace zan::platform
