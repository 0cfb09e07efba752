// The main window's event handlers that belong to the engine. The window calls them straight
// from its controls; the engine implements them. Exit and About are the window's own business
// and the check boxes go to the ControlsModel, so they are not here. No Qt.
#pragma once

namespace zan {

class Form1Handlers {
 public:
  virtual ~Form1Handlers() = default;

  // The window has just been shown (not on a restore from the task bar): reset the run state.
  virtual void FormShow() = 0;
  // Quit was pressed (the button, Alt+Q or Esc): close the serial port. The window closes itself
  // right after this returns.
  virtual void Button1Click() = 0;
  // FLASH! was pressed (the button or Alt+F).
  virtual void Button2Click() = 0;
  // Start Over was pressed (the button or Alt+S).
  virtual void Button4Click() = 0;

 protected:
  Form1Handlers() = default;
  Form1Handlers(const Form1Handlers&) = default;
  Form1Handlers& operator=(const Form1Handlers&) = default;
};

}  // namespace zan
