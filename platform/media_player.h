// Plays a RIFF WAVE clip by file name without waiting for its end. Where the system cannot play
// sound (no audio output, as on servers), opening or playing simply has no effect: a missing
// sound is never an error of the program.
#pragma once

#include <memory>
#include <string>

class QSoundEffect;

namespace zan::platform {

class MediaPlayer {
 public:
  MediaPlayer();
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Turns sound off altogether (the terminal front end does): Open and Play then do nothing.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Takes the file to play. False when the file does not exist.
  bool Open(const std::string& file_name);
  // Starts playing and returns at once.
  void Play();
  // Stops a sound still playing and lets go of the file.
  void Release();

 private:
  bool enabled_ = true;
  std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace zan::platform
