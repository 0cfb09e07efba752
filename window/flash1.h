// The main window: the four port rows, the progress bar, the event log, the three buttons and
// the menu. It draws a ControlsModel and redraws whatever the model reports as changed; the
// user's clicks go to the model (check boxes) or to the engine's Form1Handlers (buttons, show).
// Exit and About are handled here.
#pragma once

#include <QMainWindow>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/controls_model.h"
#include "engine/form1_handlers.h"
#include "engine/front_end.h"
#include "engine/run_outcome.h"
#include "platform/places.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zan {

class BevelPanel;
class Gauge;
class VerdictStrip;

class Form1 : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  // "ZAN 56K q3 Modem Upgrade Program" followed by eleven spaces.
  static const char kCaption[];
  // The size of the client area, below the menu bar.
  static constexpr int kClientWidth = 492;
  static constexpr int kClientHeight = 418;

  // The model must outlive the window. handlers may be null until SetHandlers; without handlers
  // the buttons do only the window's own part (Quit still closes the window). The COM mapping
  // names each row's device in its tool tip; without one, every row has no device. It must
  // outlive the window too.
  explicit Form1(ControlsModel& model, Form1Handlers* handlers = nullptr,
                 const platform::ComMap* com_map = nullptr, QWidget* parent = nullptr);
  ~Form1() override;

  void SetHandlers(Form1Handlers* handlers) { handlers_ = handlers; }
  // The release the run reads: Save As never replaces it.
  void SetReleasePath(std::string path) { release_path_ = std::move(path); }
  ControlsModel& Model() const { return model_; }

  // FrontEnd: modal boxes on this window, and the end of the program.
  void ShowError(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;
  void CloseMainWindow() override;

  // Saves a picture of the window (menu bar and client area, without the frame that the window
  // manager draws) as a PNG file. Returns false when it could not be written.
  bool SaveScreenshot(const QString& path);

  // Writes the event log to path as UTF-8 text, one line each. False, with the reason in
  // *error, when it could not be written; an existing file is replaced only when all is written.
  bool SaveLogAs(const QString& path, QString* error);

  // The event handlers, as the controls call them.
  void Button1Click();  // Quit: the engine closes the serial port, then the window closes
  void Button2Click();  // FLASH!
  void Button4Click();  // Start Over
  void File1Click();    // Exit: closes the window
  void About1Click();   // About: the About box, modal, freed when it closes
  void Memo1SaveAsClick();
  // The program's own texts and Qt's words in the language of the moment: the user's
  // locale at first, the release's once its configuration is applied.
  void SpeakOwnTexts();  // the log's context menu: Save As, in a file dialog

  // A flash run is under way (from FLASH! until its end): an error box that would come in the
  // middle of it waits for ShowVerdict, which tells what became of the modem.
  void SetFlashRunning(bool running);
  // The end of a flash run: its outcome in the verdict strip until Start Over. After an error,
  // the box that says the flash failed, whether the modem is left in its boot loader and what to
  // do; a port that failed or went away no longer claims a modem, and its box is unticked and
  // disabled until the next scan.
  void ShowVerdict(const RunOutcome& outcome);
  void ClearVerdict();
  VerdictStrip* Strip() const { return strip_; }
  // What the probe of a row found, for the hint under the rows (owner and group of a device the
  // user may not open, a port another program holds).
  void SetRowProbe(const RunOutcome::Probe& probe);
  // The hint under the rows, empty when there is none.
  QString RowHint() const;

 signals:
  // The window has closed (by any means); the program ends once the event loop returns.
  void formClosed();
  // The user ended the program during a flash run (Yes to the exit question), just before the
  // window closes.
  void flashRunAbandoned();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMemoMenu();
  void ConnectModel();
  void DrawAll();
  void DrawRow(int n);
  void DrawButtons();
  void DrawLabel6();
  void DrawProgressVisible();
  void DrawGauge();
  void AddLogLine(int index);
  void ClearLogView();
  void OnUserClick(int n);
  void OnButtonsChanged();
  // The colours of the labels, fields, FLASH! and the reasons, readable on the palette in use;
  // on a light palette they are the window's own.
  void ApplyColours();
  void DrawReason(int n);
  void DrawHint();
  void ShowFlashFailure(const RunOutcome& outcome);

  ControlsModel& model_;
  Form1Handlers* handlers_;
  const platform::ComMap* com_map_;
  std::string release_path_;
  bool centred_ = false;
  bool closing_by_program_ = false;  // CloseMainWindow: the engine ends the program
  // Where the window saves a picture of itself each time Start Over becomes enabled (the end of
  // a scan or of a flash run), from ZANFLASH_SCREENSHOT; empty: never.
  QString screenshot_path_;
  bool start_over_was_enabled_ = false;
  // The log shows its last line (and keeps showing it when its room changes).
  bool memo_at_end_ = true;

  QAction* file1_ = nullptr;
  QAction* about1_ = nullptr;
  BevelPanel* panel1_ = nullptr;
  QLabel* label5_ = nullptr;
  QLabel* label6_ = nullptr;
  QLabel* label7_ = nullptr;
  std::array<QLabel*, 5> port_labels_{};  // Label1-Label4, index 0 unused
  std::array<QLineEdit*, 5> edits_{};     // Edit1-Edit4
  std::array<QCheckBox*, 5> boxes_{};     // CheckBox1-CheckBox4
  BevelPanel* panel2_ = nullptr;
  QLabel* label9_ = nullptr;
  Gauge* gauge1_ = nullptr;
  BevelPanel* panel3_ = nullptr;
  QLabel* label10_ = nullptr;
  QPlainTextEdit* memo1_ = nullptr;
  QPushButton* button4_ = nullptr;
  QPushButton* button2_ = nullptr;
  QPushButton* button1_ = nullptr;
  QWidget* media_player1_ = nullptr;

  VerdictStrip* strip_ = nullptr;
  std::array<QLabel*, 5> reasons_{};  // beside each row: why no modem answered there
  QLabel* hint_ = nullptr;            // under the rows: what to do about a port
  std::array<std::optional<RunOutcome::Probe>, 5> probes_{};
  bool flash_running_ = false;
  bool abandoned_ = false;
  std::string held_error_;  // the error of a flash run, for the box at its end
};

}  // namespace zan
