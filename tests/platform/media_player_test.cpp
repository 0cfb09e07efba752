// The media player finds its sound plug-in at run time: a missing, broken or foreign plug-in, or a
// system without sound output, leaves it silent with the reason; a usable one is handed the
// clip's absolute path and plays it.
#include "platform/media_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zan::platform {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    clip_ = dir_.filePath("clip.wav").toStdString();
    std::ofstream(clip_) << "RIFF";
    calls_ = dir_.filePath("calls.txt").toStdString();
    ::setenv("ZAN_FAKE_SOUND_LOG", calls_.c_str(), 1);
    ::unsetenv("ZAN_FAKE_SOUND_OUTPUT");
    ::unsetenv("ZAN_FAKE_SOUND_POLLS");
  }
  void TearDown() override {
    ::unsetenv("ZANFLASH_SOUND_PLUGIN");
    ::unsetenv("ZAN_FAKE_SOUND_LOG");
    ::unsetenv("ZAN_FAKE_SOUND_OUTPUT");
  }

  QTemporaryDir dir_;
  std::string clip_;
  std::string calls_;
};

TEST_F(MediaPlayerTest, StaysSilentWithTheReason) {
  const std::string not_a_library = dir_.filePath("not-a-library.so").toStdString();
  std::ofstream(not_a_library) << "text, not a shared library\n";
  struct Case {
    const char* what;
    std::string plugin;
    bool no_output;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"turned off", "", false, "sound is turned off (ZANFLASH_SOUND_PLUGIN is empty)"},
      {"a relative path", "zanflash-sound.so", false,
       "ZANFLASH_SOUND_PLUGIN must be an absolute path, not 'zanflash-sound.so'"},
      {"not installed", "/nonexistent/zanflash-sound.so", false,
       "the sound plug-in /nonexistent/zanflash-sound.so is not installed (package "
       "zanflash-sound)"},
      {"not a library", not_a_library, false,
       "the sound plug-in " + not_a_library + " cannot be loaded: "},
      {"another table version", ZAN_FAKE_SOUND_PLUGIN_OTHER_VERSION, false,
       "the sound plug-in " ZAN_FAKE_SOUND_PLUGIN_OTHER_VERSION " is not one this program can use"},
      {"no sound output", ZAN_FAKE_SOUND_PLUGIN, true, "the fake has no sound output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("ZANFLASH_SOUND_PLUGIN", c.plugin.c_str(), 1);
    if (c.no_output) {
      ::setenv("ZAN_FAKE_SOUND_OUTPUT", "none", 1);
    } else {
      ::unsetenv("ZAN_FAKE_SOUND_OUTPUT");
    }
    MediaPlayer player;
    std::vector<std::string> reported;
    player.SetSilenceReport([&reported](const std::string& why) { reported.push_back(why); });
    EXPECT_TRUE(player.Open(clip_));
    EXPECT_EQ(player.SilentReason().substr(0, c.reason.size()), c.reason);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], player.SilentReason());
    player.Play();
    EXPECT_FALSE(player.IsPlaying());
    player.Release();
    EXPECT_EQ(ReadFile(calls_), "") << "the plug-in was asked to play";
  }
}

TEST_F(MediaPlayerTest, PlaysThroughAUsablePlugin) {
  ::setenv("ZANFLASH_SOUND_PLUGIN", ZAN_FAKE_SOUND_PLUGIN, 1);
  // A relative name reaches the plug-in as an absolute path.
  const std::string here = QDir::currentPath().toStdString();
  ASSERT_EQ(::chdir(dir_.path().toLocal8Bit().constData()), 0);
  {
    MediaPlayer player;
    int reports = 0;
    player.SetSilenceReport([&reports](const std::string&) { ++reports; });
    ::setenv("ZAN_FAKE_SOUND_POLLS", "2", 1);  // the sound plays for two questions
    EXPECT_TRUE(player.Open("clip.wav"));
    EXPECT_EQ(player.SilentReason(), "");
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(player.IsPlaying());
    player.Release();
    EXPECT_FALSE(player.IsPlaying());  // once let go, the plug-in is not asked
    player.Release();                  // nor is anything left to release
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(player.Open("clip.wav"));
    player.Play();
  }  // the player lets go of a sound still playing
  ASSERT_EQ(::chdir(here.c_str()), 0);
  const std::string path = dir_.filePath("clip.wav").toStdString();
  EXPECT_EQ(ReadFile(calls_), "open " + path +
                                  "\nplay\nplaying 1\nplaying 1\nplaying 0\nrelease\nopen " + path +
                                  "\nplay\nrelease\n");
}

TEST_F(MediaPlayerTest, AMissingClipOrSoundTurnedOffNeverReachesThePlugin) {
  ::setenv("ZANFLASH_SOUND_PLUGIN", ZAN_FAKE_SOUND_PLUGIN, 1);
  MediaPlayer player;
  EXPECT_FALSE(player.Open(dir_.filePath("missing.wav").toStdString()));
  player.SetEnabled(false);
  EXPECT_TRUE(player.Open(clip_));
  EXPECT_EQ(player.SilentReason(), "sound is turned off");
  player.Play();
  player.Release();
  EXPECT_EQ(ReadFile(calls_), "");
}

// The plug-in the packages ship loads and answers; whether this machine has a sound output
// decides only whether it plays.
TEST_F(MediaPlayerTest, TheRealPluginLoads) {
  ::setenv("ZANFLASH_SOUND_PLUGIN", ZAN_SOUND_PLUGIN_BUILT, 1);
  MediaPlayer player;
  EXPECT_TRUE(player.Open(clip_));
  const std::string why = player.SilentReason();
  EXPECT_TRUE(why.empty() || why == "the system has no sound output") << why;
  player.Release();
}

}  // namespace
}  // namespace zan::platform
