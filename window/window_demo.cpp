// Shows the main window with sample contents: two modems found, COM4 chosen, an upload at 60 %.
// With ZANFLASH_SCREENSHOT set, the window saves its picture there and the program ends.
#include <QApplication>
#include <QTimer>

#include "engine/controls_model.h"
#include "window/application.h"
#include "window/flash1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  zan::SetUpApplication(app);

  zan::RunState run_state;
  run_state.SequencerState = 60;
  zan::ControlsModel model(run_state);
  zan::Form1 window(model);

  model.SetRowText(1, "No modem found.", "no such device");
  model.SetRowText(2, "ZAN 56K q3 modem found.");
  model.SetRowText(3, "No modem found.", "busy: held by another program");
  model.SetRowText(4, "ZAN 56K q3 modem found.");
  model.SetTicked(2, true);
  model.SetTicked(4, true);
  model.LogEvent("ZAN 56K q3 flash utility initialized...");
  model.LogEvent("Searching for modem on COM1.");
  model.LogEvent("Searching for modem on COM2.");
  model.LogEvent("Searching for modem on COM3.");
  model.LogEvent("Searching for modem on COM4.");
  model.LogEvent("Ensure that the correct modem is selected, and press the FLASH! button.");
  model.LogEvent("Sending new code to the modem...");
  model.SetQuitEnabled(false);
  model.SetProgressVisible(true);
  model.SetGaugeMax(438079);
  model.SetGaugeProgress(262847);
  window.show();

  // With a picture asked for, enabling Start Over makes the window save it; then the demo ends.
  QTimer start_over;
  QTimer quit;
  if (qEnvironmentVariableIsSet("ZANFLASH_SCREENSHOT")) {
    start_over.setSingleShot(true);
    QObject::connect(&start_over, &QTimer::timeout, &model,
                     [&model]() { model.SetStartOverEnabled(true); });
    start_over.start(300);
    quit.setSingleShot(true);
    QObject::connect(&quit, &QTimer::timeout, &app, &QApplication::quit);
    quit.start(800);
  }
  return QApplication::exec();
}
