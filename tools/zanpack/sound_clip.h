// The sound that zanpack build puts into a program file when it is given none of its own.
#pragma once

#include <string>

namespace zan::zanpack {

// A RIFF WAVE file of exactly 27958 bytes: 8-bit mono PCM at 11025 samples a second, three
// short beeps and then silence.
std::string GeneratedSoundClip();

// Why bytes are not a sound the program can carry (a RIFF WAVE of exactly 27958 bytes), or
// empty when they are.
std::string SoundProblem(const std::string& bytes);

}  // namespace zan::zanpack
