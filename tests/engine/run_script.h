// A run's events written the way a run tells them, 100 ms apart, for the tests of the outcome,
// of the JSON Lines and of the bench's reading of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/run_events.h"

namespace zan::testing_events {

class RunScript {
 public:
  static constexpr EventTime kStart = 1797630600000;  // 2026-12-18T21:50:00.000Z

  RunScript& Start(bool flash, bool boot = false, bool main = true) {
    StartEvent start;
    start.program = "zanflash-cli";
    start.version = "1.0.0";
    start.release_path = "/tmp/release";
    start.product = "ZAN 56K q3";
    start.language = "en";
    start.countries = {{"049", "Germany"}, {"033", "France"}};
    if (boot) {
      start.images.push_back({ImageKind::kBoot, 4000});
    }
    if (main) {
      start.images.push_back({ImageKind::kMain, 20000});
    }
    start.flash = flash;
    return Add(0, start);
  }
  RunScript& State(int state, bool boot_loader = false, int row = 0) {
    return Add(row, StateEvent{state, "step " + std::to_string(state), boot_loader});
  }
  RunScript& Port(int row, PortFound found, std::optional<std::string> product = std::nullopt,
                  std::optional<std::string> device = std::string()) {
    PortEvent port;
    port.source = device ? PortSource::kOption : PortSource::kNone;
    port.found = found;
    port.product = std::move(product);
    port.selectable = found == PortFound::kModem;
    if (device && device->empty()) {
      device = "/dev/ttyUSB" + std::to_string(row - 1);
    }
    return Add(row, port, true, device);
  }
  RunScript& Log(const std::string& text, std::optional<int> catalogue_row = std::nullopt) {
    return Add(0, LogLineEvent{text, catalogue_row});
  }
  // The start-up and the scan of four rows, one modem on `row`.
  RunScript& ScanWithModemOn(int row) {
    State(0);
    for (int n = 1; n <= 4; ++n) {
      State(n);
      Port(n, n == row ? PortFound::kModem : PortFound::kNothing,
           n == row ? std::optional<std::string>("ZAN 56K q3") : std::nullopt);
    }
    State(5);
    return State(20);
  }
  RunScript& Country(bool fits, int row = 1) {
    return Add(row, CountryEvent{std::string("049"), "Germany", fits});
  }
  RunScript& Progress(ImageKind kind, std::int64_t bytes, std::int64_t total) {
    return Add(0, ProgressEvent{kind, bytes, total});
  }
  RunScript& Image(const ImageEvent& image, int row = 1) { return Add(row, image); }
  RunScript& Error(ErrorKind kind, const std::string& text, bool boot_loader, int row = 1) {
    return Add(row, ErrorEvent{kind, text, boot_loader});
  }
  RunScript& Interrupt(int signal, bool in_flash, bool boot_loader) {
    return Add(0, InterruptEvent{signal, in_flash, boot_loader});
  }
  // FLASH! on `row`, the country check passed, the main image taken out of the release and the
  // boot loader switched to programming.
  RunScript& FlashUpToUpload(int row = 1) {
    State(21, false, row);
    Country(true, row);
    State(52, false, row);
    State(54, false, row);
    State(55, false, row);
    return State(60, true, row);
  }
  // The whole upload of an image of `total` bytes in four reports.
  RunScript& Upload(ImageKind kind, std::int64_t total) {
    for (int quarter = 1; quarter <= 4; ++quarter) {
      Progress(kind, total * quarter / 4, total);
    }
    return *this;
  }

  static ImageEvent Programmed(ImageKind kind, std::int64_t bytes) {
    ImageEvent image;
    image.kind = kind;
    image.bytes = bytes;
    image.sent = bytes;
    image.uploaded = true;
    image.programmed = true;
    image.answer = "Program was successful";
    image.start_answer = "Starting";
    image.started = true;
    image.model = "ZAN56Kq3-MAIN";
    image.sha256 = std::string(64, 'a');
    return image;
  }

  // A whole flash run of the main image on COM1 that succeeded.
  static RunScript Flashed() {
    RunScript run;
    run.Start(true).ScanWithModemOn(1).FlashUpToUpload().Upload(ImageKind::kMain, 1000);
    run.State(70, true, 1).Image(Programmed(ImageKind::kMain, 1000));
    return run.State(90, false, 1).State(99, false, 1);
  }

  std::vector<RunEvent> events;

 private:
  RunScript& Add(int row, EventBody body, bool has_device = false,
                 std::optional<std::string> device = std::nullopt) {
    RunEvent event;
    event.time = kStart + 100 * static_cast<EventTime>(events.size());
    event.row = row;
    event.has_device = has_device;
    event.device = std::move(device);
    event.body = std::move(body);
    events.push_back(std::move(event));
    return *this;
  }
};

}  // namespace zan::testing_events
