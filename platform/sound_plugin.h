// The interface between the media player and the sound plug-in. The plug-in is a shared library
// loaded at run time (dlopen): it alone links the audio libraries, so the programs start and run
// on a machine that has none of them, only without sound.
#pragma once

#include <stddef.h>

extern "C" {

// Raised when the table below changes in a way an older player cannot use.
#define ZAN_SOUND_PLUGIN_VERSION 1

struct ZanSoundPlugin {
  int version;  // ZAN_SOUND_PLUGIN_VERSION
  // 1 when the system has a sound output to play on; else 0, with the reason written into why
  // (at most size bytes, NUL included).
  int (*available)(char* why, size_t size);
  // Takes the RIFF WAVE file at absolute_path; a handle for play and release, or null.
  void* (*open)(const char* absolute_path);
  // Starts playing and returns at once.
  void (*play)(void* sound);
  // 1 while the sound is still to be heard (loading or playing), else 0.
  int (*playing)(void* sound);
  // Stops the sound if it still plays and lets go of it.
  void (*release)(void* sound);
};

// The one symbol the plug-in exports.
const ZanSoundPlugin* zan_sound_plugin(void);
typedef const ZanSoundPlugin* (*ZanSoundPluginEntry)(void);

}  // extern "C"
