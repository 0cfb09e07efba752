// What the engine asks of the front end beyond the ControlsModel: the two message boxes and the
// end of the program. The window shows modal boxes; the terminal front end writes to stderr.
// Texts are Windows-1252. No Qt.
#pragma once

#include <string>

namespace zan {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The general error box for an error that escaped a step: titled with the application's
  // title, error icon, one OK button. Returns when the user has closed it.
  virtual void ShowError(const std::string& text) = 0;
  // The refusal box: titled "Error", error icon, one OK button. Returns when the user has closed
  // it.
  virtual void ShowRefusal(const std::string& text) = 0;
  // Closes the main window, which ends the program once the event loop is back at its top.
  virtual void CloseMainWindow() = 0;

 protected:
  FrontEnd() = default;
  FrontEnd(const FrontEnd&) = default;
  FrontEnd& operator=(const FrontEnd&) = default;
};

}  // namespace zan
