// How many cores the process has: its affinity mask and its control group's CPU quota.

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/cores.h"

namespace zan::platform {
namespace {

// A quota of 150000 over a period of 100000 is 1.5 and counts as 2 cores. The CPU count is the
// upper bound, so 400000 over 100000 gives 2 of 2, not 4. With "max", empty or malformed text, a
// zero period or a negative quota, the CPU count stands.
TEST(CoresWithin, TakesTheQuotaOverThePeriodRoundedUp) {
  const struct {
    const char* cpu_max;
    unsigned cpus;
    unsigned cores;
  } cases[] = {
      {"max 100000", 8, 8},    {"200000 100000", 8, 2},
      {"150000 100000", 8, 2}, {"50000 100000", 8, 1},
      {"400000 100000", 2, 2}, {"", 6, 6},
      {"not a quota", 6, 6},   {"100000 0", 6, 6},
      {"-5 100000", 6, 6},     {"99999999999999999999 100000", 4, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CoresWithin(c.cpus, c.cpu_max), c.cores) << '"' << c.cpu_max << "\" of " << c.cpus;
  }
}

TEST(UsableCores, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_GE(UsableCores(), 1U);
  EXPECT_LE(UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  int first = 0;
  while (!CPU_ISSET(first, &all)) {
    ++first;
  }
  // The one CPU comes from the current mask, because CPU 0 may be outside it.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned cores = UsableCores();
  // The full mask returns before the result is compared.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(cores, 1U);
}

}  // namespace
}  // namespace zan::platform
