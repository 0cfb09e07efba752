// A private current directory and drive-C folder (with its run folder) for each test, fresh
// run-wide state, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "payload/catalogue.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/members.h"
#include "payload/release.h"
#include "payload/trailer.h"
#include "platform/places.h"

namespace zan::testing {

class PayloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zan-payload-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    cwd_ = root_ / "cwd";
    drive_c_ = root_ / "drive-c";
    std::filesystem::create_directory(cwd_);
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(cwd_);
    ::setenv("ZANFLASH_DRIVE_C", drive_c_.c_str(), 1);
    ResetRunState();
  }

  void TearDown() override {
    CloseRelease();
    members_.image_file = platform::File();
    platform::EndRunFolder();
    std::filesystem::current_path(saved_cwd_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // A fresh run: a configuration of its own, nothing read yet.
  void ResetRunState() {
    config_ = RunConfig{};
    CloseRelease();
  }

  // This run's own folder inside drive_c_, where every temporary file lies.
  static std::filesystem::path Run() { return platform::RunFolder(); }

  // Writes a program file and runs the start-up reading of its trailer.
  void UseProgram(const std::string& bytes) {
    WriteFile(cwd_ / "program.exe", bytes);
    config_.ExeName = (cwd_ / "program.exe").string();
    ASSERT_TRUE(ReadTrailer(config_));
    ParseTrailer(config_);
    ApplyConfig(config_);
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(engine() & 0xFF);
    }
    return bytes;
  }

  static unsigned Mode(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  // The names in a folder (none when it does not exist).
  // The names in a folder; in a run folder, the run's marker is part of the folder and left out.
  static std::set<std::string> Names(const std::filesystem::path& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      names.insert(entry.path().filename().string());
    }
    names.erase(".zanflash-run");
    return names;
  }

  // A sound piece: "RIFF" and then noise, 27958 bytes.
  static std::string SoundPiece() {
    std::string sound = RandomBytes(kSoundSize, 99);
    sound.replace(0, 4, "RIFF");
    return sound;
  }

  // A program file: an image of prefix bytes, the sound, the two members and the trailer of
  // config, whose lengths are set from the members.
  static std::string ProgramBytes(std::size_t prefix, const std::string& sound,
                                  const std::string& boot, const std::string& main,
                                  TTrailerConfig config) {
    config.BootLength = static_cast<std::int32_t>(boot.size());
    config.MainLength = static_cast<std::int32_t>(main.size());
    const TrailerBytes trailer = EncodeTrailer(config);
    return RandomBytes(prefix, 7) + sound + boot + main +
           std::string(reinterpret_cast<const char*>(trailer.data()), trailer.size());
  }

  std::filesystem::path root_;
  std::filesystem::path cwd_;
  std::filesystem::path drive_c_;
  std::filesystem::path saved_cwd_;
  MemberFiles members_;  // the files of the image the test takes out
  RunConfig config_;     // the run's configuration, as the start-up step reads it
};

}  // namespace zan::testing
