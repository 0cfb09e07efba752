// SHA-256 against the published test vectors, and the same digest however the message is cut
// into updates (the block boundary, the padding that spills into a second block).
#include "payload/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace zan {
namespace {

TEST(Sha256, PublishedVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 20));
    EXPECT_EQ(Sha256Hex(c.message), c.digest);
  }
}

TEST(Sha256, UpdatesInPiecesGiveTheSameDigest) {
  std::string message;
  for (int i = 0; i < 300; ++i) {
    message += static_cast<char>((i * 7 + 3) & 0xFF);
  }
  // Lengths around the 64-byte block and the 56 bytes after which the length spills over.
  for (const std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string part = message.substr(0, length);
    const std::string whole = Sha256Hex(part);
    for (std::size_t cut = 0; cut <= length; cut += 13) {
      Sha256 sha;
      sha.Update(part.data(), cut);
      sha.Update(part.data() + cut, length - cut);
      EXPECT_EQ(sha.Hex(), whole) << length << " cut at " << cut;
    }
    Sha256 bytewise;
    for (const char c : part) {
      bytewise.Update(&c, 1);
    }
    EXPECT_EQ(bytewise.Hex(), whole) << length;
  }
  Sha256 reused;
  reused.Update("junk", 4);
  (void)reused.Hex();
  reused.Reset();
  reused.Update("abc", 3);
  EXPECT_EQ(reused.Hex(), Sha256Hex("abc"));
}

}  // namespace
}  // namespace zan
