// The frame of the tests that drive the modem steps against simulated modems: a private folder,
// COM1 to COM4 pointing into it (at nothing until a simulator is started there), the English
// catalogue and a configuration for the product "ZAN 56K q3".
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/modem/support/fake_host.h"
#include "tests/modem/support/sim_modem.h"
#include "tests/platform/support/pty_peer.h"

namespace zan::test {

class SimFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts a simulated modem behind COMn.
  SimModem& StartSim(int n, const std::vector<std::string>& options);
  // The path COMn points at.
  std::string ComPath(int n) const;

  static long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }

  TempDir dir_;
  std::vector<std::unique_ptr<SimModem>> sims_;
  FakeHost host_;
};

// A time-out is behaviour: at least its lower bound, and not much more than its upper bound
// (loosely, since the machines are busy).
#define EXPECT_LASTED(took, lower, upper) \
  do {                                    \
    EXPECT_GE((took), (lower));           \
    EXPECT_LE((took), (upper) + 600);     \
  } while (false)

}  // namespace zan::test
