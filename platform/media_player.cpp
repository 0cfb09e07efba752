#include "platform/media_player.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "platform/file.h"
#include "platform/sound_plugin.h"

#ifndef ZAN_SOUND_PLUGIN_PATH
#error "ZAN_SOUND_PLUGIN_PATH: the installed sound plug-in's path comes from the build"
#endif

namespace zan::platform {

namespace {

struct Loaded {
  const ZanSoundPlugin* plugin = nullptr;
  std::string why;  // when plugin is null
};

// Loads the plug-in at path once per process; a library once loaded stays (the audio libraries
// behind it do not expect to be unloaded).
const Loaded& LoadPlugin(const std::string& path) {
  static std::map<std::string, Loaded> loaded;
  if (const auto found = loaded.find(path); found != loaded.end()) {
    return found->second;
  }
  Loaded& entry = loaded[path];
  if (!FileExists(path)) {
    entry.why = "the sound plug-in " + path + " is not installed (package zanflash-sound)";
    return entry;
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    entry.why = "the sound plug-in " + path +
                " cannot be loaded: " + (error != nullptr ? error : "unknown error");
    return entry;
  }
  const auto entry_point =
      reinterpret_cast<ZanSoundPluginEntry>(dlsym(library, "zan_sound_plugin"));
  const ZanSoundPlugin* plugin = entry_point != nullptr ? entry_point() : nullptr;
  if (plugin == nullptr || plugin->version != ZAN_SOUND_PLUGIN_VERSION ||
      plugin->available == nullptr || plugin->open == nullptr || plugin->play == nullptr ||
      plugin->playing == nullptr || plugin->release == nullptr) {
    entry.why = "the sound plug-in " + path + " is not one this program can use";
    return entry;
  }
  entry.plugin = plugin;
  return entry;
}

}  // namespace

MediaPlayer::MediaPlayer() = default;

MediaPlayer::~MediaPlayer() {
  Release();
}

std::string MediaPlayer::PluginPath() {
  if (const char* path = std::getenv("ZANFLASH_SOUND_PLUGIN")) {
    return path;
  }
  return ZAN_SOUND_PLUGIN_PATH;
}

void MediaPlayer::GoSilent(std::string reason) {
  silent_reason_ = std::move(reason);
  if (report_) {
    report_(silent_reason_);
  }
}

bool MediaPlayer::Open(const std::string& file_name) {
  Release();
  silent_reason_.clear();
  if (!FileExists(file_name)) {
    return false;
  }
  if (!enabled_) {
    silent_reason_ = "sound is turned off";
    return true;
  }
  const std::string path = PluginPath();
  if (path.empty()) {
    GoSilent("sound is turned off (ZANFLASH_SOUND_PLUGIN is empty)");
    return true;
  }
  // A name without a folder would be looked for along the library path, a relative one in the
  // current directory: only an absolute path says which library is meant.
  if (path[0] != '/') {
    GoSilent("ZANFLASH_SOUND_PLUGIN must be an absolute path, not '" + path + "'");
    return true;
  }
  const Loaded& loaded = LoadPlugin(path);
  if (loaded.plugin == nullptr) {
    GoSilent(loaded.why);
    return true;
  }
  char why[256] = {};
  if (loaded.plugin->available(why, sizeof why) == 0) {
    GoSilent(why[0] != '\0' ? why : "the system has no sound output");
    return true;
  }
  sound_ = loaded.plugin->open(AbsolutePath(file_name).c_str());
  if (sound_ == nullptr) {
    GoSilent("the sound plug-in cannot take " + file_name);
    return true;
  }
  plugin_ = loaded.plugin;
  return true;
}

void MediaPlayer::Play() {
  if (sound_ != nullptr) {
    plugin_->play(sound_);
  }
}

bool MediaPlayer::IsPlaying() const {
  return sound_ != nullptr && plugin_->playing(sound_) != 0;
}

void MediaPlayer::Release() {
  if (sound_ != nullptr) {
    plugin_->release(sound_);
    sound_ = nullptr;
    plugin_ = nullptr;
  }
}

}  // namespace zan::platform
