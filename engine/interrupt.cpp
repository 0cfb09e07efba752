#include "engine/interrupt.h"

#include <unistd.h>

#include <cstdio>

#include "engine/engine.h"
#include "payload/own_texts.h"
#include "platform/output_queue.h"
#include "platform/places.h"

namespace zan {

namespace {

// How long a program ending on a signal waits for the readers of its output.
constexpr std::chrono::milliseconds kOutputGrace(2000);

}  // namespace

void EndProcessNow(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // What waits in the output's queues goes out, unless the readers keep it waiting too long.
  platform::FinishAllOutput(kOutputGrace);
  platform::EndRunFolder();
  ::_exit(status);
}

std::string InterruptMessage(Engine& engine, const std::string& program) {
  const FlashRecord& outcome = engine.Outcome();
  const std::string signal = platform::SignalWatcher::NameOf(outcome.interrupted_by);
  if (!outcome.interrupted_in_flash) {
    return Say(OwnText::kStoppedBy, {program, signal});
  }
  const int port = engine.FlashPort();
  std::string device;
  if (port >= 1 && port <= 4) {
    platform::ComPort& serial = engine.Port();
    const int was = serial.ComNumber();
    serial.SetComNumber(port);  // the port is closed by now: this only names the device
    device = serial.DevicePath();
    serial.SetComNumber(was);
  }
  const std::string modem = device.empty()
                                ? "COM" + std::to_string(port)
                                : Say(OwnText::kPortAndDevice, {std::to_string(port), device});
  // Each language says the whole message itself: no catalogue row is quoted inside it.
  return Say(
      outcome.left_in_boot_loader ? OwnText::kStoppedInFlashLeft : OwnText::kStoppedInFlashNotLeft,
      {program, signal, modem});
}

InterruptHandling::InterruptHandling(Engine& engine, std::string program, Ending ending)
    : QObject(&engine),
      engine_(engine),
      program_(std::move(program)),
      ending_(ending ? std::move(ending) : Ending(EndProcessNow)) {
  connect(&watcher_, &platform::SignalWatcher::Caught, this, &InterruptHandling::OnSignal);
}

void InterruptHandling::OnSignal(int signal_number) {
  engine_.Interrupt(signal_number);
  const std::string message = InterruptMessage(engine_, program_) + "\n";
  // stderr may be a closed pipe, or one nobody reads: the status tells the outcome all the same.
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
  ending_(platform::SignalWatcher::ExitStatusFor(signal_number));
}

}  // namespace zan
