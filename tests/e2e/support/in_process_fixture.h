// Whole runs with the engine inside the test process: the test's own working folder as the
// current directory, the default release as the program file, and a way to let the event loop
// run until something has happened.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <string>

#include "payload/command_line.h"
#include "platform/places.h"
#include "tests/e2e/support/whole_run_fixture.h"

namespace zan::test {

class InProcessFixture : public WholeRunFixture {
 protected:
  void SetUp() override {
    WholeRunFixture::SetUp();
    ExportEnvironment();
    char here[4096] = {};
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    old_cwd_ = here;
    ASSERT_EQ(::chdir(WorkingFolder().c_str()), 0);
    command_line_ = {Workshop::Get().Release(ReleaseSpec{}), {}};
  }

  void TearDown() override {
    StopSims();
    platform::EndRunFolder();
    if (!old_cwd_.empty()) {
      EXPECT_EQ(::chdir(old_cwd_.c_str()), 0);
    }
    WholeRunFixture::TearDown();
  }

  // Lets the event loop run until `done` holds; false after the time limit.
  static bool RunUntil(const std::function<bool()>& done, int limit_ms) {
    QTimer heartbeat;
    heartbeat.start(20);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > limit_ms) {
        return false;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
  }

  // What the test's engines are started with: the default release, without arguments.
  CommandLine command_line_;

 private:
  std::string old_cwd_;
};

}  // namespace zan::test
