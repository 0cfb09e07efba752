/*
 * Holds at most one sound effect, which Open replaces, Play starts and Release stops and destroys.
 */
#include "platform/media_player.h"

#include <QSoundEffect>
#include <QUrl>

#include "platform/file.h"

namespace zan::platform {

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() {
  Release();
}

bool MediaPlayer::Open(const std::string& file_name) {
  Release();
  if (!FileExists(file_name)) {
    return false;
  }
  // A disabled player still reports whether the file exists, but effect_ stays empty, so Play
  // finds nothing to start.
  if (!enabled_) {
    return true;
  }
  effect_ = std::make_unique<QSoundEffect>();
  effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(AbsolutePath(file_name))));
  return true;
}

void MediaPlayer::Play() {
  if (effect_) {
    effect_->play();
  }
}

void MediaPlayer::Release() {
  if (effect_) {
    effect_->stop();
    effect_.reset();
  }
}

}  // namespace zan::platform
