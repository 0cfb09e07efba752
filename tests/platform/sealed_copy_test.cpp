// The sealed copy of a file: its bytes stay what they were whatever is done to the file, and
// nobody can change them through any descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/file.h"

namespace zan::platform {
namespace {

class SealedCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/zan-sealed-copy-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const char* name : {"/file", "/other"}) {
      ::unlink((dir_ + name).c_str());
    }
    ::rmdir(dir_.c_str());
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  // Everything the copy holds, read from its start.
  static std::string Contents(File& file) {
    std::string bytes;
    char block[4096];
    for (std::size_t got;
         (got = file.ReadAt(block, sizeof block, static_cast<std::int64_t>(bytes.size()))) > 0;) {
      bytes.append(block, got);
    }
    return bytes;
  }

  // Bytes 0 to n-1 of a pattern that repeats only every 251 bytes.
  static std::string Pattern(std::size_t n, unsigned salt) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i] = static_cast<char>((i % 251) ^ salt);
    }
    return bytes;
  }

  std::string dir_;
};

// Whatever is done to the file after the copy (written over in place as `cp` does, cut short,
// made longer, another file renamed over its name), the copy holds the bytes from `from` to the
// end as they were, from its own start, and reads from its start.
TEST_F(SealedCopyTest, CopyKeepsTheBytesWhateverHappensToTheFile) {
  const std::string original = Pattern(200000, 0);  // more than a few of the copy's blocks
  const std::string other = Pattern(150000, 0x5A);
  const std::string file = dir_ + "/file";
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"written over in place", [&] { Write(file, other); }},
      {"truncated", [&] { ASSERT_EQ(::truncate(file.c_str(), 0), 0); }},
      {"grown", [&] { std::ofstream(file, std::ios::binary | std::ios::app) << other; }},
      {"renamed over",
       [&] {
         Write(dir_ + "/other", other);
         ASSERT_EQ(::rename((dir_ + "/other").c_str(), file.c_str()), 0);
       }},
  };
  for (const auto& change : changes) {
    for (const std::int64_t from : {std::int64_t{0}, std::int64_t{70001}, std::int64_t{200000}}) {
      SCOPED_TRACE(std::string(change.what) + ", from " + std::to_string(from));
      Write(file, original);
      File copy;
      {
        File source = File::OpenRead(file);
        copy = source.SealedCopy(from);
      }
      change.change();
      EXPECT_EQ(copy.path(), file);
      EXPECT_EQ(copy.Size(), static_cast<std::int64_t>(original.size()) - from);
      EXPECT_TRUE(Contents(copy) == original.substr(static_cast<std::size_t>(from)));
      char first = 0;
      EXPECT_EQ(copy.Read(&first, 1), from < 200000 ? 1u : 0u);
      if (from < 200000) {
        EXPECT_EQ(first, original[static_cast<std::size_t>(from)]);
      }
    }
  }
}

// Neither its descriptor nor the copy opened anew for writing can change a byte or the size;
// the copy is not inherited by programs started later; a plain file does not count as sealed,
// the copy does, and so does the copy opened again by its /proc/self/fd name.
TEST_F(SealedCopyTest, NobodyCanChangeTheCopy) {
  Write(dir_ + "/file", Pattern(5000, 0));
  File source = File::OpenRead(dir_ + "/file");
  File copy = source.SealedCopy();
  EXPECT_FALSE(source.IsSealed());
  EXPECT_FALSE(File().IsSealed());
  EXPECT_TRUE(copy.IsSealed());
  EXPECT_NE(::fcntl(copy.fd(), F_GETFD) & FD_CLOEXEC, 0);

  const std::string name = "/proc/self/fd/" + std::to_string(copy.fd());
  const int writable = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writable, 0) << std::strerror(errno);
  for (const int fd : {copy.fd(), writable}) {
    errno = 0;
    EXPECT_EQ(::pwrite(fd, "x", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(::pwrite(fd, "x", 1, 5000), -1);  // growing by writing at the end
    EXPECT_EQ(::ftruncate(fd, 10), -1);
    EXPECT_EQ(::ftruncate(fd, 6000), -1);
    EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, 0), -1);  // and the seals cannot be taken off or added to
  }
  ::close(writable);
  File reopened = File::OpenRead(name);
  EXPECT_TRUE(reopened.IsSealed());
  EXPECT_TRUE(Contents(reopened) == Pattern(5000, 0));
}

TEST_F(SealedCopyTest, CopyOfNothingOrFromBeforeTheStartIsRefused) {
  EXPECT_THROW(File().SealedCopy(), FileError);
  Write(dir_ + "/file", "bytes");
  File source = File::OpenRead(dir_ + "/file");
  EXPECT_THROW(source.SealedCopy(-1), FileError);
  File empty_tail = source.SealedCopy(5);
  EXPECT_EQ(empty_tail.Size(), 0);
}

}  // namespace
}  // namespace zan::platform
