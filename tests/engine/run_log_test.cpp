// Where the run logs go: never into a folder of another user's home (a root run that inherited a
// user's HOME or XDG_STATE_HOME).
#include "engine/run_log.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zan {
namespace {

// Sets XDG_STATE_HOME and HOME to pairs of scratch folders and compares the path RunLogFolder
// returns. The cases expect the state folder first, then .local/state under HOME, and last the
// home named by the password database. A root run gives one scratch folder to another user. The
// environment belongs to the whole process, so both variables are set anew before each call.
TEST(RunLogFolderTest, AFolderOfAnotherUserIsNeverUsed) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zan-runlog-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  const std::filesystem::path mine = root / "mine";
  const std::filesystem::path theirs = root / "theirs";
  std::filesystem::create_directory(mine);
  std::filesystem::create_directory(theirs);
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  // Taken from the password database because HOME is the very thing the cases change.
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const std::string own_home = std::string(user->pw_dir) + "/.local/state/zanflash";
  // A state folder that does not exist yet is still chosen, while a relative one is passed over
  // for HOME.
  const struct {
    std::filesystem::path state;  // empty: unset
    std::filesystem::path home;
    std::string folder;
  } cases[] = {
      {mine, theirs, (mine / "zanflash").string()},
      {"", mine, (mine / ".local/state/zanflash").string()},
      {mine / "not-yet", theirs, (mine / "not-yet/zanflash").string()},
      {theirs, mine, (mine / ".local/state/zanflash").string()},
      {theirs, theirs, own_home},
      {"relative", mine, (mine / ".local/state/zanflash").string()},
  };
  for (const auto& c : cases) {
    // Without root, "theirs" belongs to the user too, so just the unset and the relative case run.
    if (!root_user && (c.state == theirs || c.home == theirs)) {
      continue;  // only root can give a folder away
    }
    if (c.state.empty()) {
      ::unsetenv("XDG_STATE_HOME");
    } else {
      ::setenv("XDG_STATE_HOME", c.state.c_str(), 1);
    }
    ::setenv("HOME", c.home.c_str(), 1);
    EXPECT_EQ(RunLogFolder(), c.folder) << c.state << " " << c.home;
  }
  ::setenv("HOME", user->pw_dir, 1);
  ::unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zan
