#include "tools/zanpack/sound_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "payload/config.h"
#include "payload/own_texts.h"

namespace zan::zanpack {

namespace {

constexpr std::uint32_t kSampleRate = 11025;
constexpr std::size_t kHeaderSize = 44;

// Least significant byte first, as RIFF wants: 27950 (0x6D2E) is stored as 2E 6D 00 00.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

void PutU16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // Without the cast to unsigned char, a byte above 0x7F could be sign-extended and spoil the
    // higher bits.
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

std::string GeneratedSoundClip() {
  const auto data_size = static_cast<std::uint32_t>(kSoundSize - kHeaderSize);
  std::string clip;
  clip.reserve(kSoundSize);
  clip += "RIFF";
  PutU32(clip, static_cast<std::uint32_t>(kSoundSize - 8));
  clip += "WAVEfmt ";
  PutU32(clip, 16);           // size of the format chunk
  PutU16(clip, 1);            // PCM
  PutU16(clip, 1);            // mono
  PutU32(clip, kSampleRate);  // samples a second
  PutU32(clip, kSampleRate);  // bytes a second
  PutU16(clip, 1);            // bytes per sample frame
  PutU16(clip, 8);            // bits per sample
  clip += "data";
  PutU32(clip, data_size);

  constexpr double kPi = 3.14159265358979323846;
  constexpr double kTone = 880.0;
  constexpr std::uint32_t kBeep = kSampleRate / 4;  // a quarter of a second
  constexpr std::uint32_t kGap = kSampleRate / 8;
  constexpr std::uint32_t kRamp = 200;  // soft edges, no clicks
  for (std::uint32_t i = 0; i < data_size; ++i) {
    const std::uint32_t in_period = i % (kBeep + kGap);
    double level = 0.0;
    if (i < 3 * (kBeep + kGap) && in_period < kBeep) {
      // Distance to the nearer end of the beep, 0 at both ends: in_period runs from 0 to 2755
      // within a beep, and an edge of 100 gives an envelope of 0.5.
      const std::uint32_t edge = std::min(in_period, kBeep - 1 - in_period);
      const double envelope = edge < kRamp ? static_cast<double>(edge) / kRamp : 1.0;
      level = envelope * std::sin(2.0 * kPi * kTone * i / kSampleRate);
    }
    // Eight-bit WAVE samples are unsigned around 128, so silence is 128 and the tone stays within
    // 38 to 218.
    clip += static_cast<char>(static_cast<std::uint8_t>(128.0 + 90.0 * level));
  }
  return clip;
}

std::string SoundProblem(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return Say(OwnText::kPackNotWave);
  }
  if (bytes.size() != static_cast<std::size_t>(kSoundSize)) {
    return Say(OwnText::kPackSoundSize, {std::to_string(bytes.size()), std::to_string(kSoundSize)});
  }
  if (GetU32(bytes, 4) != bytes.size() - 8) {
    return Say(OwnText::kPackRiffSize);
  }
  return {};
}

}  // namespace zan::zanpack
