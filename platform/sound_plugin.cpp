// The sound plug-in: plays a RIFF WAVE clip through Qt Multimedia. Built as a module of its own,
// loaded by the media player at run time.
#include "platform/sound_plugin.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <cstdio>

namespace {

int Available(char* why, size_t size) {
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    return 1;
  }
  if (why != nullptr && size > 0) {
    std::snprintf(why, size, "%s", "the system has no sound output");
  }
  return 0;
}

void* Open(const char* absolute_path) {
  auto* effect = new QSoundEffect;
  effect->setSource(QUrl::fromLocalFile(QString::fromUtf8(absolute_path)));
  return effect;
}

void Play(void* sound) {
  static_cast<QSoundEffect*>(sound)->play();
}

int Playing(void* sound) {
  const auto* effect = static_cast<QSoundEffect*>(sound);
  return effect->isPlaying() || effect->status() == QSoundEffect::Loading ? 1 : 0;
}

void Release(void* sound) {
  auto* effect = static_cast<QSoundEffect*>(sound);
  effect->stop();
  delete effect;
}

constexpr ZanSoundPlugin kPlugin = {
    ZAN_SOUND_PLUGIN_VERSION, Available, Open, Play, Playing, Release};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZanSoundPlugin* zan_sound_plugin(void) {
  return &kPlugin;
}
