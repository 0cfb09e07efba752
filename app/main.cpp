// zanflash: the window program.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/engine.h"
#include "app/flash1.h"
#include "app/run_log.h"
#include "payload/command_line.h"
#include "platform/places.h"
#include "platform/port_discovery.h"
#include "zan_version.h"

namespace {

// ZANFLASH_AUTOMATE=flash presses FLASH! as soon as the scan offers a modem and closes the
// window a moment after the flash run has ended, so that a run can be recorded without a user
// (the README's screenshot is made this way).
void Automate(zan::Engine& engine, zan::Form1& form1) {
  QObject::connect(&engine, &zan::Engine::StepDone, &form1, [&engine, &form1](std::uint16_t state) {
    if (state == 5 && engine.Model().FlashEnabled()) {
      form1.Button2Click();
    } else if (state == 99 && engine.Outcome().flash_started) {
      QTimer::singleShot(1000, &form1, SLOT(close()));
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  // The command line as it was given, before the toolkit takes its own options out of it.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("zanflash %s\n", zan::kZanVersion);
    return 0;
  }
  const std::string program = zan::platform::OwnExecutablePath(argv[0]);

  QApplication app(argc, argv);
  zan::SetUpApplication(app);
  zan::SetCommandLine(program, arguments);
  zan::platform::UseSerialDiscovery();

  zan::Engine engine;
  zan::Form1 form1(engine.Model(), &engine);
  engine.SetFrontEnd(&form1);
  zan::RunLog run_log(engine, "zanflash");
  run_log.WriteAtTheEndOfEachFlashRun();
  if (qEnvironmentVariable("ZANFLASH_AUTOMATE") == QLatin1String("flash")) {
    Automate(engine, form1);
  }
  form1.show();
  return app.exec();
}
