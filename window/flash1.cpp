#include "window/flash1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include "engine/qt_text.h"
#include "payload/catalogue.h"
#include "payload/config.h"
#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "platform/file.h"
#include "platform/own_file.h"
#include "platform/places.h"
#include "window/about1.h"
#include "window/application.h"
#include "window/bevel_panel.h"
#include "window/contrast.h"
#include "window/gauge.h"
#include "window/qt_translations.h"
#include "window/verdict_strip.h"
#include "window/window_font.h"
#include "window/window_texts.h"

namespace zan {

const char Form1::kCaption[] = "ZAN 56K q3 Modem Upgrade Program           ";

namespace {

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kAqua(0x00, 0xFF, 0xFF);

// The same colour for role in every colour group, so that a disabled control keeps it.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, role, colour);
  }
  widget->setPalette(palette);
}

// The colour for role while the control is enabled; disabled, it looks as the platform draws
// every disabled control.
void SetEnabledColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, role, colour);
  }
  widget->setPalette(palette);
}

// A label that sizes itself to its text, as a caption label does.
QLabel* MakeLabel(const QString& name, const QString& text, int left, int top, const QColor& colour,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setMargin(0);
  label->setIndent(0);
  SetColour(label, QPalette::WindowText, colour);
  label->adjustSize();
  label->move(left, top);
  return label;
}

QPushButton* MakeButton(const QString& name, const QString& caption, int left, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setGeometry(left, 388, 75, 25);
  return button;
}

QString PortAndDevice(int row, const std::optional<std::string>& device) {
  return QStringLiteral("COM%1 (%2)")
      .arg(row)
      .arg(device ? QString::fromStdString(*device) : QStringLiteral("-"));
}

}  // namespace

Form1::Form1(ControlsModel& model, Form1Handlers* handlers, const platform::ComMap* com_map,
             QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      model_(model),
      handlers_(handlers),
      com_map_(com_map),
      screenshot_path_(qEnvironmentVariable("ZANFLASH_SCREENSHOT")) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowIcon(ProgramIcon());
  BuildControls();
  ConnectModel();
  ApplyColours();
  DrawAll();
  start_over_was_enabled_ = model_.StartOverEnabled();
}

Form1::~Form1() = default;

void Form1::BuildControls() {
  file1_ = menuBar()->addAction(QStringLiteral("E&xit"));
  file1_->setObjectName(QStringLiteral("File1"));
  connect(file1_, &QAction::triggered, this, &Form1::File1Click);
  about1_ = menuBar()->addAction(QStringLiteral("&About"));
  about1_->setObjectName(QStringLiteral("About1"));
  connect(about1_, &QAction::triggered, this, &Form1::About1Click);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  client->setFixedSize(kClientWidth, kClientHeight);
  client->setFont(WindowFont());
  setCentralWidget(client);
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

  // The port rows.
  panel1_ = new BevelPanel(BevelPanel::Bevel::kRaised, BevelPanel::Bevel::kNone, client);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setGeometry(8, 8, 475, 149);
  label5_ = MakeLabel(QStringLiteral("Label5"), QStringLiteral("Port"), 8, 16, kNavy, panel1_);
  label6_ = MakeLabel(QStringLiteral("Label6"), QString(), 72, 16, kMaroon, panel1_);
  label7_ = MakeLabel(QStringLiteral("Label7"), QStringLiteral("Flash"), 420, 20, kPurple, panel1_);
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    const int step = 24 * (n - 1);
    port_labels_[n] = MakeLabel(QStringLiteral("Label%1").arg(n), QStringLiteral("COM%1").arg(n), 8,
                                44 + step, kNavy, panel1_);

    auto* edit = new QLineEdit(panel1_);
    edit->setObjectName(QStringLiteral("Edit%1").arg(n));
    edit->setGeometry(66, 40 + step, 331, 21);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    SetColour(edit, QPalette::Text, kMaroon);
    edits_[n] = edit;

    auto* box = new QCheckBox(panel1_);
    box->setObjectName(QStringLiteral("CheckBox%1").arg(n));
    // The fourth box sits four pixels lower than its row's field, as it always has.
    box->setGeometry(428, n < 4 ? 40 + step : 116, 17, 17);
    box->setEnabled(false);
    connect(box, &QCheckBox::clicked, this, [this, n]() { OnUserClick(n); });
    boxes_[n] = box;

    // The reason the port gave no modem, in smaller grey letters at the field's right end.
    auto* reason = new QLabel(panel1_);
    reason->setObjectName(QStringLiteral("Reason%1").arg(n));
    reason->setTextFormat(Qt::PlainText);
    reason->setFont(WindowFont(10, false));
    reason->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    reason->setAttribute(Qt::WA_TransparentForMouseEvents);
    reason->setGeometry(66 + 331 - 4, 40 + step, 0, 21);
    reasons_[n] = reason;
  }
  hint_ = new QLabel(panel1_);
  hint_->setObjectName(QStringLiteral("RowHint"));
  hint_->setTextFormat(Qt::PlainText);
  hint_->setFont(WindowFont(10, false));
  hint_->setGeometry(8, 134, 459, 13);

  // The progress bar.
  panel2_ = new BevelPanel(BevelPanel::Bevel::kRaised, BevelPanel::Bevel::kNone, client);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  panel2_->setGeometry(8, 164, 475, 49);
  label9_ = MakeLabel(QStringLiteral("Label9"), QStringLiteral("Flash Progress:"), 8, 18,
                      palette().color(QPalette::WindowText), panel2_);
  gauge1_ = new Gauge(panel2_);
  gauge1_->setObjectName(QStringLiteral("Gauge1"));
  gauge1_->setGeometry(90, 14, 371, 22);
  gauge1_->SetForeColor(kAqua);
  gauge1_->SetBackColor(Qt::white);
  // Where the gauge was, the outcome of the flash run once it has ended.
  strip_ = new VerdictStrip(panel2_);
  strip_->setGeometry(4, 4, 467, 41);

  // The event log.
  panel3_ = new BevelPanel(BevelPanel::Bevel::kRaised, BevelPanel::Bevel::kNone, client);
  panel3_->setObjectName(QStringLiteral("Panel3"));
  panel3_->setGeometry(8, 220, 475, 161);
  label10_ = new QLabel(QStringLiteral("System events:"), panel3_);
  label10_->setObjectName(QStringLiteral("Label10"));
  label10_->setTextFormat(Qt::PlainText);
  label10_->setMargin(0);
  label10_->setFont(WindowFont(13, true));
  SetColour(label10_, QPalette::WindowText, kBlue);
  label10_->adjustSize();
  label10_->move(184, 14);
  memo1_ = new QPlainTextEdit(panel3_);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setGeometry(8, 44, 457, 105);
  memo1_->setReadOnly(true);
  memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The newest line stays in view also when the horizontal bar comes and takes a line's room.
  QScrollBar* downwards = memo1_->verticalScrollBar();
  connect(downwards, &QScrollBar::valueChanged, this,
          [this, downwards](int value) { memo_at_end_ = value == downwards->maximum(); });
  connect(downwards, &QScrollBar::rangeChanged, this, [this, downwards](int, int maximum) {
    if (memo_at_end_) {
      downwards->setValue(maximum);
    }
  });
  // Lines are never wrapped: a line wider than the log is read with the horizontal bar.
  memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo1_->setUndoRedoEnabled(false);
  memo1_->setTabChangesFocus(true);  // Tab leaves the log for the buttons
  BuildMemoMenu();

  // The buttons.
  button4_ = MakeButton(QStringLiteral("Button4"), QStringLiteral("&Start Over"), 119, client);
  button2_ = MakeButton(QStringLiteral("Button2"), QStringLiteral("&FLASH!"), 206, client);
  button2_->setFont(WindowFont(11, true));
  SetEnabledColour(button2_, QPalette::ButtonText, Qt::black);
  button1_ = MakeButton(QStringLiteral("Button1"), QStringLiteral("&Quit"), 293, client);
  connect(button4_, &QPushButton::clicked, this, &Form1::Button4Click);
  connect(button2_, &QPushButton::clicked, this, &Form1::Button2Click);
  connect(button1_, &QPushButton::clicked, this, &Form1::Button1Click);
  // Return and Enter press the button that has the focus, as Space does.
  for (QPushButton* button : {button4_, button2_, button1_}) {
    button->installEventFilter(this);
  }
  // Tab goes as the window reads: the rows top to bottom, the log, the buttons left to right.
  QWidget* previous = boxes_[1];
  for (QWidget* next : std::initializer_list<QWidget*>{boxes_[2], boxes_[3], boxes_[4], memo1_,
                                                       button4_, button2_, button1_}) {
    setTabOrder(previous, next);
    previous = next;
  }
  // Quit is the window's cancel button: Esc presses it while it can be pressed.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("CancelShortcut"));
  connect(escape, &QShortcut::activated, this, [this]() {
    if (button1_->isEnabled() && button1_->isVisible()) {
      button1_->click();
    }
  });

  // The sound is played without anything on the screen; the control only keeps its place.
  media_player1_ = new QWidget(client);
  media_player1_->setObjectName(QStringLiteral("MediaPlayer1"));
  media_player1_->setGeometry(28, 386, 29, 30);
  media_player1_->hide();
}

void Form1::SpeakOwnTexts() {
  LoadQtTranslations(TextLanguage());
  const std::pair<const char*, QString (*)()> actions[] = {{"Memo1Copy", texts::MenuCopy},
                                                           {"Memo1SelectAll", texts::MenuSelectAll},
                                                           {"Memo1SaveAs", texts::MenuSaveAs}};
  for (const auto& [name, text] : actions) {
    if (auto* action = memo1_->findChild<QAction*>(QString::fromLatin1(name))) {
      action->setText(text());
    }
  }
}

void Form1::BuildMemoMenu() {
  memo1_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(texts::MenuCopy(), memo1_);
  copy->setObjectName(QStringLiteral("Memo1Copy"));
  copy->setShortcut(QKeySequence::Copy);
  copy->setShortcutContext(Qt::WidgetShortcut);
  copy->setEnabled(false);
  connect(memo1_, &QPlainTextEdit::copyAvailable, copy, &QAction::setEnabled);
  connect(copy, &QAction::triggered, memo1_, &QPlainTextEdit::copy);
  auto* select_all = new QAction(texts::MenuSelectAll(), memo1_);
  select_all->setObjectName(QStringLiteral("Memo1SelectAll"));
  select_all->setShortcut(QKeySequence::SelectAll);
  select_all->setShortcutContext(Qt::WidgetShortcut);
  connect(select_all, &QAction::triggered, memo1_, &QPlainTextEdit::selectAll);
  auto* separator = new QAction(memo1_);
  separator->setSeparator(true);
  auto* save_as = new QAction(texts::MenuSaveAs(), memo1_);
  save_as->setObjectName(QStringLiteral("Memo1SaveAs"));
  connect(save_as, &QAction::triggered, this, &Form1::Memo1SaveAsClick);
  memo1_->addActions({copy, select_all, separator, save_as});
}

void Form1::ConnectModel() {
  connect(&model_, &ControlsModel::rowChanged, this, &Form1::DrawRow);
  // The release's language is known from the start-up line on.
  connect(&model_, &ControlsModel::logLineAdded, this, &Form1::SpeakOwnTexts);
  connect(&model_, &ControlsModel::buttonsChanged, this, &Form1::OnButtonsChanged);
  connect(&model_, &ControlsModel::label6Changed, this, &Form1::DrawLabel6);
  connect(&model_, &ControlsModel::progressVisibleChanged, this, &Form1::DrawProgressVisible);
  connect(&model_, &ControlsModel::gaugeChanged, this, &Form1::DrawGauge);
  connect(&model_, &ControlsModel::logLineAdded, this, &Form1::AddLogLine);
  connect(&model_, &ControlsModel::logCleared, this, &Form1::ClearLogView);
}

void Form1::DrawAll() {
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    DrawRow(n);
  }
  DrawButtons();
  DrawLabel6();
  DrawProgressVisible();
  DrawGauge();
  ClearLogView();
  for (std::size_t i = 0; i < model_.LogLines().size(); ++i) {
    AddLogLine(static_cast<int>(i));
  }
}

void Form1::DrawRow(int n) {
  if (n < 1 || n > ControlsModel::kRows) {
    return;
  }
  const QString text = FromWin1252(model_.RowText(n));
  if (edits_[n]->text() != text) {
    edits_[n]->setText(text);
    edits_[n]->setCursorPosition(0);
  }
  // The tool tip names the device the row stands for, and why no modem answered there.
  const std::string device = com_map_ != nullptr ? com_map_->DevicePath(n) : std::string();
  const std::string reason = model_.RowReason(n);
  edits_[n]->setToolTip(QString::fromStdString(device.empty() ? "no device" : device) +
                        (reason.empty() ? QString() : QStringLiteral(": ") + FromWin1252(reason)));
  boxes_[n]->setChecked(model_.Ticked(n));
  boxes_[n]->setEnabled(model_.BoxEnabled(n));
  if (text.isEmpty()) {
    probes_[n].reset();  // a new scan
    DrawHint();
  }
  DrawReason(n);
}

void Form1::DrawReason(int n) {
  QLabel* label = reasons_[n];
  const QString reason = FromWin1252(model_.RowReason(n));
  const int right = edits_[n]->geometry().right() - 4;
  const int left =
      edits_[n]->x() + 6 + edits_[n]->fontMetrics().horizontalAdvance(edits_[n]->text()) + 12;
  const int room = std::max(0, right - left);
  label->setText(label->fontMetrics().elidedText(reason, Qt::ElideRight, room));
  label->setToolTip(reason);
  label->setGeometry(left, edits_[n]->y(), room, edits_[n]->height());
  label->setVisible(!reason.isEmpty());
  label->raise();
}

void Form1::SetRowProbe(const RunOutcome::Probe& probe) {
  if (probe.row < 1 || probe.row > ControlsModel::kRows) {
    return;
  }
  probes_[probe.row] = probe;
  DrawHint();
}

QString Form1::RowHint() const {
  return hint_->text();
}

void Form1::DrawHint() {
  QString hint;
  for (int n = 1; n <= ControlsModel::kRows && hint.isEmpty(); ++n) {
    if (!probes_[n]) {
      continue;
    }
    const RunOutcome::Probe& probe = *probes_[n];
    const QString port = QStringLiteral("COM%1").arg(n);
    if (probe.found == PortFound::kPermission) {
      const QString owner = QString::fromStdString(probe.owner.value_or("?"));
      const QString group = QString::fromStdString(probe.group.value_or("?"));
      // Joining the group helps only where the group is the one for serial lines.
      hint = (probe.group && *probe.group == "dialout" ? texts::HintJoinGroup()
                                                       : texts::HintAskOwner())
                 .arg(port, owner, group);
    } else if (probe.found == PortFound::kBusy) {
      hint = texts::HintBusy().arg(port);
    }
  }
  hint_->setText(hint_->fontMetrics().elidedText(hint, Qt::ElideRight, hint_->width()));
  hint_->setToolTip(hint);  // whole, should a long group name not fit
  hint_->setVisible(!hint.isEmpty());
}

void Form1::DrawButtons() {
  button2_->setEnabled(model_.FlashEnabled());
  button4_->setEnabled(model_.StartOverEnabled());
  button1_->setEnabled(model_.QuitEnabled());
}

void Form1::DrawLabel6() {
  label6_->setText(FromWin1252(model_.Label6Caption()));
  label6_->adjustSize();
}

void Form1::DrawProgressVisible() {
  label9_->setVisible(model_.ProgressVisible());
  gauge1_->setVisible(model_.ProgressVisible());
}

void Form1::DrawGauge() {
  gauge1_->SetMaxValue(model_.GaugeMax());
  gauge1_->SetProgress(model_.GaugeProgress());
}

void Form1::AddLogLine(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= model_.LogLines().size()) {
    return;
  }
  memo1_->appendPlainText(FromWin1252(model_.LogLines()[static_cast<std::size_t>(index)]));
  // The newest line is always in view.
  QScrollBar* bar = memo1_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void Form1::ClearLogView() {
  memo1_->clear();
  ClearVerdict();  // Start Over: the outcome of the last run goes with its log
}

void Form1::OnUserClick(int n) {
  model_.UserClick(n);
  // The box has toggled itself already; it shows what the model holds, also when the model
  // did not take the click.
  DrawRow(n);
}

void Form1::OnButtonsChanged() {
  DrawButtons();
  const bool enabled = model_.StartOverEnabled();
  if (enabled && !start_over_was_enabled_ && !screenshot_path_.isEmpty()) {
    // Once the step that enabled Start Over has finished drawing its lines.
    QTimer::singleShot(0, this, [this]() { SaveScreenshot(screenshot_path_); });
  }
  start_over_was_enabled_ = enabled;
}

void Form1::ShowError(const std::string& text) {
  if (abandoned_) {
    return;  // the user has ended the program; its verdict is told already
  }
  if (flash_running_) {
    held_error_ = text;  // told with what became of the modem, at the end of the run
    return;
  }
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), FromWin1252(text),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

void Form1::ShowRefusal(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), FromWin1252(text),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("RefusalBox"));
  box.exec();
}

void Form1::CloseMainWindow() {
  closing_by_program_ = true;
  close();
}

bool Form1::SaveScreenshot(const QString& path) {
  return grab().save(path, "PNG");
}

bool Form1::SaveLogAs(const QString& path, QString* error) {
  QString text;
  for (const std::string& line : model_.LogLines()) {
    text += FromWin1252(line);
    text += QLatin1Char('\n');
  }
  // As the run log: only a regular file other than the release is replaced, and only whole.
  try {
    platform::ReplaceOwnFile(path.toStdString(), text.toUtf8().toStdString(), 0644, release_path_);
  } catch (const platform::FileError& failure) {
    *error = QString::fromStdString(FileErrorText(failure));
    return false;
  }
  return true;
}

void Form1::Memo1SaveAsClick() {
  QFileDialog dialog(this, texts::SaveEventsTitle(),
                     QDir(QDir::homePath()).filePath(QStringLiteral("zanflash-events.txt")),
                     QString::fromStdString(Say(OwnText::kSaveEventsFilter)));
  dialog.setObjectName(QStringLiteral("SaveLogDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return;
  }
  const QString path = dialog.selectedFiles().front();
  QString error;
  if (!SaveLogAs(path, &error)) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    texts::SaveEventsFailed().arg(QDir::toNativeSeparators(path), error),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("SaveLogError"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}

void Form1::Button1Click() {
  if (handlers_ != nullptr) {
    handlers_->Button1Click();
  }
  close();
}

void Form1::Button2Click() {
  if (handlers_ != nullptr) {
    handlers_->Button2Click();
  }
}

void Form1::Button4Click() {
  ClearVerdict();
  if (handlers_ != nullptr) {
    handlers_->Button4Click();
  }
}

void Form1::File1Click() {
  close();
}

void Form1::About1Click() {
  AboutBox box(this);
  box.exec();
}

void Form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous()) {
    return;  // a restore by the window system, not the window being shown
  }
  if (!centred_) {
    centred_ = true;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  if (handlers_ != nullptr) {
    handlers_->FormShow();
  }
}

void Form1::closeEvent(QCloseEvent* event) {
  // While a flash run has Quit disabled (the modem is being put into its boot loader or the
  // upload is under way) the close box and Exit ask first; "No" is the default.
  if (!closing_by_program_ && !model_.QuitEnabled()) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(Say(OwnText::kExitQuestion)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ExitQuestion"));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) {
      event->ignore();
      return;
    }
    if (flash_running_ && !abandoned_) {
      abandoned_ = true;
      emit flashRunAbandoned();
    }
  }
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) {
    emit formClosed();
  }
}

}  // namespace zan

namespace zan {

void Form1::SetFlashRunning(bool running) {
  flash_running_ = running;
  if (running) {
    held_error_.clear();
    ClearVerdict();
  }
}

void Form1::ShowVerdict(const RunOutcome& outcome) {
  flash_running_ = false;
  strip_->Show(outcome);
  const int row = outcome.row;
  const bool port_lost =
      outcome.reason == OutcomeReason::kUnplugged || outcome.reason == OutcomeReason::kPortFailed;
  if (port_lost && row >= 1 && row <= ControlsModel::kRows) {
    // The port is gone or broken: until the next scan it offers no modem.
    model_.SetTicked(row, false);
    model_.SetBoxEnabled(row, false);
    model_.SetRowText(row, CatalogueText(CatalogueRow::kNoModemFound, model_.Language()),
                      texts::RowWentAway().toStdString());
  }
  if (!held_error_.empty() && !abandoned_) {
    ShowFlashFailure(outcome);
  }
  held_error_.clear();
}

void Form1::ShowFlashFailure(const RunOutcome& outcome) {
  QMessageBox box(QMessageBox::Critical, texts::FlashFailedTitle(),
                  texts::FlashFailedText().arg(PortAndDevice(outcome.row, outcome.device)),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("FlashFailedBox"));
  box.setTextFormat(Qt::PlainText);
  // Left in its boot loader, the modem is found there by the next scan and flashed again.
  box.setInformativeText(outcome.boot_loader
                             ? texts::LeftInBootLoader() + QStringLiteral("\n\n") +
                                   texts::PlugBackInAndStartOver()
                             : texts::NotLeftInBootLoader() + QStringLiteral("\n\n") +
                                   texts::StartOverAndFlashAgain());
  box.setDetailedText(FromWin1252(held_error_));
  box.exec();
}

void Form1::ClearVerdict() {
  strip_->Clear();
}

void Form1::ApplyColours() {
  const QColor behind = panel1_->palette().color(QPalette::Window);
  const struct {
    QLabel* label;
    QColor colour;
  } labels[] = {{label5_, kNavy},
                {label6_, kMaroon},
                {label7_, kPurple},
                {port_labels_[1], kNavy},
                {port_labels_[2], kNavy},
                {port_labels_[3], kNavy},
                {port_labels_[4], kNavy},
                {label10_, kBlue},
                {label9_, panel2_->palette().color(QPalette::WindowText)},
                {hint_, panel1_->palette().color(QPalette::WindowText)}};
  for (const auto& each : labels) {
    SetColour(each.label, QPalette::WindowText, ReadableOn(each.colour, behind));
  }
  for (int n = 1; n <= ControlsModel::kRows; ++n) {
    const QColor base = panel1_->palette().color(QPalette::Disabled, QPalette::Base);
    SetColour(edits_[n], QPalette::Text, ReadableOn(kMaroon, base));
    // Grey: half way between the field's text and its ground, then as dark (or light) as needed.
    const QColor text = panel1_->palette().color(QPalette::Text);
    const QColor grey((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                      (text.blue() + base.blue()) / 2);
    SetColour(reasons_[n], QPalette::WindowText, ReadableOn(grey, base));
  }
  const QColor button = button2_->parentWidget()->palette().color(QPalette::Button);
  SetEnabledColour(button2_, QPalette::ButtonText, ReadableOn(Qt::black, button));
}

void Form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
    ApplyColours();
  }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button != nullptr && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && button->isEnabled()) {
      button->animateClick();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace zan
