// zanpack compress and expand through the built program: exit status, what goes where.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "tests/lz/lz_test_support.h"

namespace zan::lz::test {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ZanpackCommand : public ::testing::Test {
 protected:
  // Runs zanpack with the arguments (each quoted), in the test's folder.
  Outcome RunZanpack(const std::vector<std::string>& args) {
    std::string command = "cd '" + dir.path() + "' && '" ZANPACK_PATH "'";
    for (const std::string& arg : args) {
      command += " '" + arg + "'";
    }
    command += " >'" + (dir / ".out") + "' 2>'" + (dir / ".err") + "'";
    const int raw = std::system(command.c_str());
    Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Text(dir / ".out"), Text(dir / ".err")};
    platform::DeleteFile(dir / ".out");
    platform::DeleteFile(dir / ".err");
    return run;
  }
  static std::string Text(const std::string& path) {
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  TempDir dir;
};

TEST_F(ZanpackCommand, HelpDescribesEveryCommand) {
  const Outcome run = RunZanpack({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text :
       {"build --program FILE", "info FILE", "compress IN OUT", "expand IN [OUT]", "Exit status"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(run.err, "");
}

TEST_F(ZanpackCommand, BadUsageExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"unpack", "a"},
                                                       {"compress", "a"},
                                                       {"compress", "a", "b", "c"},
                                                       {"expand"},
                                                       {"expand", "a", "b", "c"},
                                                       {"expand", "--force", "a"},
                                                       {"expand", ""}};
  for (const auto& args : cases) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
  }
}

TEST_F(ZanpackCommand, CompressAndExpandRoundTrip) {
  const Bytes hex = ToBytes(IntelHexText(50000, 21));
  WriteFile(dir / "AK_ZAN_K.HEX", hex);
  Outcome run = RunZanpack({"compress", "AK_ZAN_K.HEX", "AK_ZAN_K.HE~"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StoredFileName(dir / "AK_ZAN_K.HE~"), "AK_ZAN_K.HEX");

  run = RunZanpack({"expand", "AK_ZAN_K.HE~", "copy.hex"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "copy.hex"), hex);

  // Without OUT the stored name decides, in IN's folder.
  ASSERT_TRUE(platform::DeleteFile(dir / "AK_ZAN_K.HEX"));
  run = RunZanpack({"expand", "AK_ZAN_K.HE~"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "AK_ZAN_K.HEX"), hex);
  EXPECT_NE(run.out.find(dir / "AK_ZAN_K.HEX"), std::string::npos) << run.out;
}

TEST_F(ZanpackCommand, FailuresExitWithOneAndOneLine) {
  WriteFile(dir / "plain.txt", ToBytes("text"));
  const std::vector<std::vector<std::string>> cases = {
      {"expand", "missing.hex", "out"},
      {"expand", "plain.txt"},  // a plain file's stored name is its own
      {"compress", "missing", "out"},
      {"compress", "plain.txt", "./plain.txt"},
  };
  for (const auto& args : cases) {
    const Outcome run = RunZanpack(args);
    EXPECT_EQ(run.status, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1) << run.err;
    EXPECT_EQ(run.err.rfind("zanpack: ", 0), 0U) << run.err;
  }
  EXPECT_EQ(ReadFile(dir / "plain.txt"), ToBytes("text"));
}

}  // namespace
}  // namespace zan::lz::test
