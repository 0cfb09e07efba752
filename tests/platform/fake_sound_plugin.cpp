// A sound plug-in for the media player's tests: it plays nothing and writes each call it gets, one
// line each, to the file named by ZAN_FAKE_SOUND_LOG. ZAN_FAKE_SOUND_OUTPUT=none makes it report
// a system without a sound output; ZAN_FAKE_SOUND_POLLS=N makes the sound play for the first N
// questions whether it still plays. Built once as it is and once with a table version no player
// knows (ZAN_FAKE_SOUND_VERSION).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sound_plugin.h"

namespace {

void Note(const char* what, const char* detail) {
  const char* log = std::getenv("ZAN_FAKE_SOUND_LOG");
  if (log == nullptr) {
    return;
  }
  if (std::FILE* file = std::fopen(log, "a")) {
    std::fprintf(file, "%s%s%s\n", what, detail[0] != '\0' ? " " : "", detail);
    std::fclose(file);
  }
}

int Available(char* why, size_t size) {
  const char* output = std::getenv("ZAN_FAKE_SOUND_OUTPUT");
  if (output != nullptr && std::strcmp(output, "none") == 0) {
    std::snprintf(why, size, "%s", "the fake has no sound output");
    return 0;
  }
  return 1;
}

int sound_handle = 0;

void* Open(const char* absolute_path) {
  Note("open", absolute_path);
  return &sound_handle;
}

void Play(void* sound) {
  Note("play", sound == &sound_handle ? "" : "(a handle it did not give)");
}

int polls = 0;

int Playing(void* sound) {
  const char* limit = std::getenv("ZAN_FAKE_SOUND_POLLS");
  const int playing = sound == &sound_handle && limit != nullptr && polls < std::atoi(limit);
  ++polls;
  Note("playing", playing ? "1" : "0");
  return playing;
}

void Release(void* sound) {
  Note("release", sound == &sound_handle ? "" : "(a handle it did not give)");
}

constexpr ZanSoundPlugin kPlugin = {
    ZAN_FAKE_SOUND_VERSION, Available, Open, Play, Playing, Release};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZanSoundPlugin* zan_sound_plugin(void) {
  return &kPlugin;
}
