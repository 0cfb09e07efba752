/*
 * Copies stretches of a random source file with CopyStretch and compares the target byte for byte.
 * A stretch is a start and a length, and the result is the number of bytes copied; a source that
 * ends early gives a smaller count, not an exception.
 */
#include "payload/stretch_copy.h"

#include <gtest/gtest.h>

#include "payload_fixture.h"
#include "platform/file.h"

namespace zan::testing {
namespace {

using StretchCopyTest = PayloadTest;

TEST_F(StretchCopyTest, CopiesExactlyTheLengthAndReadsNothingBeyond) {
  const std::string source = RandomBytes(200000, 5);
  WriteFile(cwd_ / "source", source);
  // The furthest stretch ends at 1000 + 186994 = 187994, short of the 200000 source bytes, so a
  // copy that ran past its length would show.
  for (const std::int64_t length : {0, 1, 2047, 2048, 4096, 5000, 20000, 186994}) {
    for (const std::int64_t start : {0, 1000}) {
      platform::File from = platform::File::OpenRead((cwd_ / "source").string());
      platform::File to = platform::File::Create((cwd_ / "copy").string());
      EXPECT_EQ(CopyStretch(from, Stretch{start, length}, to), length);
      EXPECT_EQ(from.Position(), 0) << "the shared position moved";
      to.Close();
      EXPECT_EQ(ReadFile(cwd_ / "copy"),
                source.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length)))
          << length << " from " << start;
    }
  }
}

TEST_F(StretchCopyTest, SourceEndingEarlyGivesTheShortCount) {
  WriteFile(cwd_ / "source", RandomBytes(5000, 6));
  platform::File from = platform::File::OpenRead((cwd_ / "source").string());
  platform::File to = platform::File::Create((cwd_ / "copy").string());
  // Only 5000 - 1000 = 4000 bytes follow the start.
  EXPECT_EQ(CopyStretch(from, Stretch{1000, 20000}, to), 4000);
  to.Close();
  EXPECT_EQ(std::filesystem::file_size(cwd_ / "copy"), 4000U);
}

}  // namespace
}  // namespace zan::testing
