// SHA-256 (FIPS 180-4), for the digests a release shows of its firmware images. No Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zan {

class Sha256 {
 public:
  Sha256();
  // Adds size bytes of the message.
  void Update(const void* data, std::size_t size);
  // The digest of everything added, as 64 lower-case hex digits. Ends this object's message:
  // call Update or Hex again only after Reset.
  std::string Hex();
  void Reset();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of a whole text, as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace zan
