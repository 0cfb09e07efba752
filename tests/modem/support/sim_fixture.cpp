#include "tests/modem/support/sim_fixture.h"

#include <cstdlib>

#include "payload/catalogue.h"
#include "payload/config.h"

namespace zan::test {

void SimFixture::SetUp() {
  for (int n = 1; n <= 4; ++n) {
    setenv(("ZANFLASH_COM" + std::to_string(n)).c_str(), ComPath(n).c_str(), 1);
  }
  host_.config.TrailerConfig = TTrailerConfig{};
  host_.config.TrailerConfig.ATI3Response = "ZAN 56K q3";
  host_.config.TrailerConfig.Countries[0] = true;
  host_.config.Published = TPublishedConfig{};
  host_.config.Published.ATI3Response = "ZAN 56K q3";
  host_.config.Published.MainModel = "ZQ3M56";
}

void SimFixture::TearDown() {
  host_.port.SetOpen(false);
  sims_.clear();
}

std::string SimFixture::ComPath(int n) const {
  return dir_.Path() + "/com" + std::to_string(n);
}

SimModem& SimFixture::StartSim(int n, const std::vector<std::string>& options) {
  // Holding the simulators by unique_ptr keeps the returned reference valid when a later StartSim
  // makes the vector grow.
  sims_.push_back(std::make_unique<SimModem>(
      ComPath(n), dir_.Path() + "/transcript" + std::to_string(n), options));
  EXPECT_TRUE(sims_.back()->Ready()) << "the simulator did not start";
  return *sims_.back();
}

}  // namespace zan::test
