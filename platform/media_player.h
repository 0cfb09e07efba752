// Plays a RIFF WAVE clip by file name without waiting for its end. The playing itself is done by
// the sound plug-in, a library loaded at run time: where it is not installed, or the system has
// no sound output (as on servers), opening or playing simply has no effect, and SilentReason
// says why. A missing sound is never an error of the program.
#pragma once

#include <functional>
#include <string>

struct ZanSoundPlugin;

namespace zan::platform {

class MediaPlayer {
 public:
  MediaPlayer();
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  // Turns sound off altogether (the tests do): Open and Play then do nothing.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Called with SilentReason each time Open leaves the sound off (the terminal's debug mode
  // shows it).
  void SetSilenceReport(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
  }

  // Takes the file to play. False when the file does not exist.
  bool Open(const std::string& file_name);
  // Starts playing and returns at once.
  void Play();
  // True while the sound taken by Open is still to be heard.
  bool IsPlaying() const;
  // Stops a sound still playing and lets go of the file.
  void Release();

  // Why the file taken by the last Open plays nothing; empty when it plays.
  const std::string& SilentReason() const { return silent_reason_; }

  // The sound plug-in in use: ZANFLASH_SOUND_PLUGIN when it is set (empty: no sound), else the
  // installed one.
  static std::string PluginPath();

 private:
  void GoSilent(std::string reason);

  bool enabled_ = true;
  const ZanSoundPlugin* plugin_ = nullptr;
  void* sound_ = nullptr;
  std::string silent_reason_;
  std::function<void(const std::string&)> report_;
};

}  // namespace zan::platform
