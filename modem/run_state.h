// The run state that the sequencer, the buttons, the port scan, the flash steps and the upload
// events share. One instance for the whole run, owned by the application.
#pragma once

#include <array>
#include <cstdint>

namespace zan {

struct RunState {
  std::uint16_t SequencerState = 0;
  std::uint8_t UploadPhase = 1;
  std::uint8_t SelectedPort = 0;  // 1 to 4, 0 before a choice
  // Index 1 to 4 is the port; index 0 is unused.
  std::array<std::uint8_t, 5> PortAnswered{};
  std::array<std::uint8_t, 5> ModelMatched{};
  std::array<std::uint8_t, 5> CodeDamaged{};
  std::uint8_t ModemsFound = 0;
  std::uint8_t CountryMismatch = 0;
  std::uint8_t BootLoaderAnswered = 0;
};

}  // namespace zan
