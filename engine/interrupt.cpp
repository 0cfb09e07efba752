#include "engine/interrupt.h"

#include <unistd.h>

#include <cstdio>

#include "engine/engine.h"
#include "payload/catalogue.h"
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
  std::string text =
      program + ": stopped by " + platform::SignalWatcher::NameOf(outcome.interrupted_by);
  if (!outcome.interrupted_in_flash) {
    return text + ".";
  }
  const int port = engine.FlashPort();
  const std::string com = "COM" + std::to_string(port);
  std::string modem = "the modem on " + com;
  if (port >= 1 && port <= 4) {
    platform::ComPort& serial = engine.Port();
    const int was = serial.ComNumber();
    serial.SetComNumber(port);  // the port is closed by now: this only names the device
    modem += " (" + serial.DevicePath() + ")";
    serial.SetComNumber(was);
  }
  if (!outcome.left_in_boot_loader) {
    return text + " during the flash run; " + modem + " was not left in its boot loader.";
  }
  const std::string scan_line =
      Win1252ToUtf8(CatalogueText(CatalogueRow::kFlashModeResetting) + std::to_string(port) + ".");
  return text + " during the flash run: " + modem +
         " was left in its boot loader, without its code. Run the utility again: its scan finds "
         "the modem (\"" +
         scan_line + "\") and flashes it.";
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
