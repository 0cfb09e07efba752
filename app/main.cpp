// zanflash: the window program.
#include <QApplication>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/engine.h"
#include "app/flash1.h"
#include "payload/command_line.h"
#include "platform/places.h"

int main(int argc, char** argv) {
  // The command line as it was given, before the toolkit takes its own options out of it.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string program = zan::platform::OwnExecutablePath(argv[0]);

  QApplication app(argc, argv);
  zan::SetUpApplication(app);
  zan::SetCommandLine(program, arguments);

  zan::Engine engine;
  zan::Form1 form1(engine.Model(), &engine);
  engine.SetFrontEnd(&form1);
  form1.show();
  return app.exec();
}
