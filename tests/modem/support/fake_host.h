// The program around the modem steps, as the tests see it: it records what the steps log, write
// into the rows, and tick.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include "modem/host.h"
#include "platform/com_port.h"
#include "platform/places.h"

namespace zan::test {

// A port on the mapping's devices where the port type takes one (the real serial port).
template <typename PortType>
PortType PortOn(const platform::ComMap& com_map) {
  if constexpr (std::is_constructible_v<PortType, const platform::ComMap&>) {
    return PortType(com_map);
  } else {
    return PortType();
  }
}

template <typename PortType>
class BasicFakeHost : public ModemHost {
 public:
  const RunConfig& Config() const override { return config; }
  RunState& State() override { return state; }
  PortType& Port() override { return port; }
  ProbeReasons& Reasons() override { return reasons; }
  void LogEvent(const std::string& text) override {
    log.push_back(text);
    log_times.push_back(std::chrono::steady_clock::now());
  }
  void SetRowText(int n, const std::string& text) override { rows.at(n) = text; }
  void TickBox(int n) override { ticked.push_back(n); }

  RunConfig config;
  RunState state;
  platform::ComMap com_map;  // the environment's devices
  PortType port{PortOn<PortType>(com_map)};
  ProbeReasons reasons;
  std::vector<std::string> log;
  std::vector<std::chrono::steady_clock::time_point> log_times;  // when each line came
  std::array<std::string, 5> rows;
  std::vector<int> ticked;
};

// The modem steps on a real serial port (a simulator behind a pseudo-terminal).
using FakeHost = BasicFakeHost<platform::ComPort>;

}  // namespace zan::test
