// What the window tells of a run's end and of the ports, and how it reads and is used: the
// verdict strip, the box of a flash run an error broke off, the reasons beside the rows, the
// contrast of every text under a dark palette, and the keyboard.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "modal.h"
#include "window/contrast.h"
#include "window/flash1.h"
#include "window/gauge.h"
#include "window/verdict_strip.h"

namespace zan {
namespace {

class CountingHandlers : public Form1Handlers {
 public:
  void FormShow() override {}
  void Button1Click() override { calls.emplace_back("Quit"); }
  void Button2Click() override { calls.emplace_back("FLASH!"); }
  void Button4Click() override { calls.emplace_back("Start Over"); }
  std::vector<std::string> calls;
};

ImageEvent MainImage(bool programmed) {
  ImageEvent image;
  image.kind = ImageKind::kMain;
  image.bytes = 438049;
  image.sent = programmed ? 438049 : 120000;
  image.uploaded = true;
  image.programmed = programmed;
  image.started = programmed;
  return image;
}

RunOutcome Outcome(OutcomeKind kind, OutcomeReason reason, OutcomeMessage message, int exit_status,
                   bool boot_loader = false) {
  RunOutcome outcome;
  outcome.outcome = kind;
  outcome.reason = reason;
  outcome.message = message;
  outcome.exit_status = exit_status;
  outcome.row = 2;
  outcome.device = "/dev/ttyUSB1";
  outcome.image = ImageKind::kMain;
  outcome.images = {MainImage(kind == OutcomeKind::kFlashed)};
  outcome.boot_loader = boot_loader;
  outcome.seconds = 41.2;
  if (message == OutcomeMessage::kRxTimeout) {
    outcome.images[0].answer = "No RX data timeout";
  }
  return outcome;
}

class VerdictTest : public ::testing::Test {
 protected:
  VerdictTest() : form_(std::make_unique<Form1>(model_, &handlers_)) {}

  template <typename T>
  T* Child(const QString& name) const {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }

  void ShowActive() {
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // The scan is over: boxes 1 to 4 enabled, box 2 ticked, all three buttons enabled.
  void EverythingEnabled() {
    run_state_.SequencerState = 20;
    for (int n = 1; n <= 4; ++n) {
      model_.SetBoxEnabled(n, true);
    }
    model_.SetTicked(2, true);
    model_.SetStartOverEnabled(true);
    model_.UpdateFlashButton();
  }

  RunState run_state_;
  ControlsModel model_{run_state_};
  CountingHandlers handlers_;
  std::unique_ptr<Form1> form_;
};

// Each ending has its own word, glyph and colour (so colour is never the only sign), the
// terminal's sentence, and a status for screen readers; Start Over takes it away.
TEST_F(VerdictTest, TheStripShowsEachOutcomeUntilStartOver) {
  const struct {
    RunOutcome outcome;
    const char* word;
    VerdictStrip::Tone tone;
  } cases[] = {
      {Outcome(OutcomeKind::kFlashed, OutcomeReason::kNone, OutcomeMessage::kFlashed, 0), "Flashed",
       VerdictStrip::Tone::kGood},
      {Outcome(OutcomeKind::kUpToDate, OutcomeReason::kNone, OutcomeMessage::kNotNeeded, 0),
       "Up to date", VerdictStrip::Tone::kNeutral},
      {Outcome(OutcomeKind::kNotNeeded, OutcomeReason::kNone, OutcomeMessage::kNotNeeded, 5),
       "Nothing to do", VerdictStrip::Tone::kNeutral},
      {Outcome(OutcomeKind::kFailed, OutcomeReason::kBootLoaderSaid, OutcomeMessage::kRxTimeout, 1,
               true),
       "Failed", VerdictStrip::Tone::kBad},
      {Outcome(OutcomeKind::kFailed, OutcomeReason::kUnplugged, OutcomeMessage::kUnplugged, 1,
               true),
       "Failed", VerdictStrip::Tone::kBad},
      {Outcome(OutcomeKind::kInterrupted, OutcomeReason::kClosed, OutcomeMessage::kInterrupted, 1,
               true),
       "Interrupted", VerdictStrip::Tone::kWarning},
      {Outcome(OutcomeKind::kIncompatible, OutcomeReason::kCountry, OutcomeMessage::kIncompatible,
               3),
       "Incompatible", VerdictStrip::Tone::kBad},
  };
  ShowActive();
  VerdictStrip* strip = form_->Strip();
  QSet<QString> glyphs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_FALSE(strip->isVisible());
    form_->ShowVerdict(c.outcome);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->Word(), QString::fromLatin1(c.word));
    EXPECT_EQ(strip->CurrentTone(), c.tone);
    EXPECT_FALSE(strip->Glyph().isEmpty());
    glyphs.insert(strip->Glyph());
    const QString sentence = QString::fromStdString(OutcomeText(c.outcome));
    EXPECT_EQ(strip->Sentence(), sentence);
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("COM2 (/dev/ttyUSB1): ")))
        << sentence.toStdString();
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name), QString::fromLatin1(c.word) + ": " + sentence);
    // The sentence fits the strip: it wraps within its label and shows whole.
    auto* label = strip->findChild<QLabel*>(QStringLiteral("VerdictSentence"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(label->heightForWidth(label->width()), label->height()) << sentence.toStdString();
    EXPECT_GE(ContrastRatio(strip->Foreground(), strip->Background()), kReadableRatio);

    form_->Button4Click();  // Start Over
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->CurrentTone(), VerdictStrip::Tone::kNone);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(strip)->text(QAccessible::Name), QString());
  }
  EXPECT_EQ(glyphs.size(), 4);  // one per tone
}

// An error in the middle of a flash run waits for its end: then one box says that the flash
// failed, whether the modem is left in its boot loader and what to do, and the port that went
// away no longer offers a modem.
TEST_F(VerdictTest, APortThatGoesAwayDuringTheRunSaysWhatToDo) {
  ShowActive();
  model_.SetRowText(2, "ZAN 56K q3 modem found.");
  EverythingEnabled();
  form_->SetFlashRunning(true);
  model_.SetAllBoxesEnabled(false);
  // No box comes while the run goes on.
  form_->ShowError("COM2 (/dev/ttyUSB1): no such serial device (No such file or directory)");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  const struct {
    OutcomeReason reason;
    OutcomeMessage message;
    bool boot_loader;
    const char* state;  // the start of the informative text
    const char* todo;
  } cases[] = {
      {OutcomeReason::kUnplugged, OutcomeMessage::kUnplugged, true,
       "The modem is left in its boot loader", "Plug the modem back in"},
      {OutcomeReason::kPortFailed, OutcomeMessage::kFlashError, false,
       "The modem was not left in its boot loader", "Check the cable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.todo);
    if (&c != &cases[0]) {
      model_.SetRowText(2, "ZAN 56K q3 modem found.");
      model_.SetTicked(2, true);
      form_->SetFlashRunning(true);
      form_->ShowError("COM2 (/dev/ttyUSB1): the port failed");
    }
    bool seen = false;
    test::WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->objectName(), QStringLiteral("FlashFailedBox"));
      EXPECT_EQ(box->text().toStdString(), "The flash of COM2 (/dev/ttyUSB1) failed.");
      EXPECT_TRUE(box->informativeText().startsWith(QString::fromLatin1(c.state)))
          << box->informativeText().toStdString();
      EXPECT_TRUE(box->informativeText().contains(QString::fromLatin1(c.todo)))
          << box->informativeText().toStdString();
      EXPECT_TRUE(box->detailedText().startsWith(QStringLiteral("COM2 (/dev/ttyUSB1): ")));
      seen = true;
      box->button(QMessageBox::Ok)->click();
    });
    form_->ShowVerdict(Outcome(OutcomeKind::kFailed, c.reason, c.message, 1, c.boot_loader));
    EXPECT_TRUE(seen);
    EXPECT_EQ(form_->Strip()->Word(), QStringLiteral("Failed"));
    EXPECT_EQ(Child<QLineEdit>(QStringLiteral("Edit2"))->text(), QStringLiteral("No modem found."));
    EXPECT_FALSE(model_.Ticked(2));
    EXPECT_FALSE(Child<QCheckBox>(QStringLiteral("CheckBox2"))->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(QStringLiteral("CheckBox2"))->isEnabled());
    EXPECT_TRUE(Child<QLabel>(QStringLiteral("Reason2"))->isVisible());
  }
  // A failed run without an error (the boot loader's own verdict) has no box: the strip tells it.
  form_->SetFlashRunning(true);
  form_->ShowVerdict(Outcome(OutcomeKind::kFailed, OutcomeReason::kBootLoaderSaid,
                             OutcomeMessage::kRxTimeout, 1, true));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(form_->Strip()->Sentence().contains(QStringLiteral("No RX data timeout")));
}

// The reason shows beside the row's own text, without a hover, and the hint under the rows
// names the device's owner and group.
TEST_F(VerdictTest, ReasonsBesideTheRowsAndTheHintUnderThem) {
  ShowActive();
  model_.SetRowText(1, "No modem found.", "busy: held by another program");
  model_.SetRowText(2, "ZAN 56K q3 modem found.");
  auto* edit = Child<QLineEdit>(QStringLiteral("Edit1"));
  auto* reason = Child<QLabel>(QStringLiteral("Reason1"));
  EXPECT_EQ(edit->text(), QStringLiteral("No modem found."));
  EXPECT_TRUE(reason->isVisible());
  EXPECT_EQ(reason->text(), QStringLiteral("busy: held by another program"));
  // Inside the row's field, after its text, and smaller.
  EXPECT_TRUE(edit->geometry().contains(reason->geometry())) << reason->x();
  EXPECT_GT(reason->x(), edit->x() + edit->fontMetrics().horizontalAdvance(edit->text()));
  EXPECT_LT(reason->font().pixelSize(), edit->font().pixelSize());
  EXPECT_FALSE(Child<QLabel>(QStringLiteral("Reason2"))->isVisible());

  const struct {
    PortFound found;
    std::optional<std::string> owner;
    std::optional<std::string> group;
    const char* hint;
  } cases[] = {
      {PortFound::kPermission, "root", "root",
       "COM1: owned by root, group root. Ask root to let you use it, then Start Over."},
      {PortFound::kPermission, "root", "dialout",
       "COM1: owned by root, group dialout. Join it (usermod -aG dialout $USER), log in again."},
      {PortFound::kPermission, "lab", "uucp",
       "COM1: owned by lab, group uucp. Ask lab to let you use it, then Start Over."},
      {PortFound::kBusy, std::nullopt, std::nullopt,
       "COM1: another program holds the device. Close it, then Start Over."},
      {PortFound::kNoDevice, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    RunOutcome::Probe probe;
    probe.row = 1;
    probe.device = "/dev/ttyS0";
    probe.found = c.found;
    probe.owner = c.owner;
    probe.group = c.group;
    form_->SetRowProbe(probe);
    EXPECT_EQ(form_->RowHint().toStdString(), c.hint);
    EXPECT_EQ(Child<QLabel>(QStringLiteral("RowHint"))->isVisible(), c.hint[0] != '\0');
  }
  // A new scan empties the row, and the hint goes with it.
  RunOutcome::Probe busy;
  busy.row = 1;
  busy.found = PortFound::kBusy;
  form_->SetRowProbe(busy);
  ASSERT_FALSE(form_->RowHint().isEmpty());
  model_.SetRowText(1, "");
  EXPECT_TRUE(form_->RowHint().isEmpty());
  EXPECT_FALSE(reason->isVisible());
}

QPalette DarkPalette() {
  QPalette dark;
  const QColor window(0x2b, 0x2b, 0x2b);
  const QColor base(0x1e, 0x1e, 0x1e);
  const QColor text(0xe0, 0xe0, 0xe0);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::ButtonText, text);
  }
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  return dark;
}

// Under a dark palette every text keeps a contrast of 4.5:1 against what is behind it: the
// labels, the rows' texts and reasons, the hint, FLASH!'s caption, the gauge's percentage and
// each colour of the strip.
TEST_F(VerdictTest, EveryTextReadsOnADarkPalette) {
  const QPalette light = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  auto form = std::make_unique<Form1>(model_, &handlers_);
  form->show();
  model_.SetRowText(1, "No modem found.", "nothing answered on the port");
  RunOutcome::Probe busy;
  busy.row = 1;
  busy.device = "/dev/ttyS0";
  busy.found = PortFound::kBusy;
  form->SetRowProbe(busy);
  std::vector<std::pair<std::string, double>> ratios;
  for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7",
                           "Label9", "Label10", "RowHint"}) {
    auto* label = form->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr) << name;
    ratios.emplace_back(name,
                        ContrastRatio(label->palette().color(QPalette::WindowText),
                                      label->parentWidget()->palette().color(QPalette::Window)));
  }
  for (int n = 1; n <= 4; ++n) {
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
    auto* reason = form->findChild<QLabel*>(QStringLiteral("Reason%1").arg(n));
    const QColor base = edit->palette().color(QPalette::Disabled, QPalette::Base);
    ratios.emplace_back(
        "Edit" + std::to_string(n),
        ContrastRatio(edit->palette().color(QPalette::Disabled, QPalette::Text), base));
    ratios.emplace_back("Reason" + std::to_string(n),
                        ContrastRatio(reason->palette().color(QPalette::WindowText), base));
  }
  auto* flash = form->findChild<QPushButton*>(QStringLiteral("Button2"));
  ratios.emplace_back("FLASH!",
                      ContrastRatio(flash->palette().color(QPalette::Active, QPalette::ButtonText),
                                    flash->palette().color(QPalette::Active, QPalette::Button)));
  auto* gauge = form->findChild<Gauge*>(QStringLiteral("Gauge1"));
  ratios.emplace_back("gauge done", ContrastRatio(gauge->TextColor(), gauge->ForeColor()));
  ratios.emplace_back("gauge to do", ContrastRatio(gauge->TextColor(), gauge->BackColor()));
  for (const OutcomeKind kind : {OutcomeKind::kFlashed, OutcomeKind::kNotNeeded,
                                 OutcomeKind::kFailed, OutcomeKind::kInterrupted}) {
    form->ShowVerdict(Outcome(kind, OutcomeReason::kNone, OutcomeMessage::kFlashed, 0));
    ratios.emplace_back("strip " + form->Strip()->Word().toStdString(),
                        ContrastRatio(form->Strip()->Foreground(), form->Strip()->Background()));
    EXPECT_TRUE(IsDark(form->Strip()->Background()));
  }
  for (const auto& [name, ratio] : ratios) {
    EXPECT_GE(ratio, kReadableRatio) << name;
  }
  // The dark palette did not simply keep the window's colours.
  EXPECT_NE(
      form->findChild<QLabel*>(QStringLiteral("Label5"))->palette().color(QPalette::WindowText),
      QColor(0, 0, 128));
  form.reset();
  QApplication::setPalette(light);

  // On the light palette the window's own colours stay, and they read too.
  Form1 lit(model_, nullptr);
  auto* label5 = lit.findChild<QLabel*>(QStringLiteral("Label5"));
  EXPECT_EQ(label5->palette().color(QPalette::WindowText), QColor(0, 0, 128));
  EXPECT_EQ(lit.findChild<QPushButton*>(QStringLiteral("Button2"))
                ->palette()
                .color(QPalette::Active, QPalette::ButtonText),
            QColor(Qt::black));
  EXPECT_GE(ContrastRatio(label5->palette().color(QPalette::WindowText),
                          label5->parentWidget()->palette().color(QPalette::Window)),
            kReadableRatio);
}

// Known pairs: black on white is 21:1, a colour against itself 1:1, and the web's mid grey
// #767676 on white just reaches 4.5:1.
TEST(ContrastTest, RatiosAndTheColourMovedUntilItReads) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x80, 0, 0), QColor(0x80, 0, 0)), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
  const QColor navy(0, 0, 0x80);
  EXPECT_EQ(ReadableOn(navy, QColor(0xf0, 0xf0, 0xf0)), navy);
  const QColor on_dark = ReadableOn(navy, QColor(0x2b, 0x2b, 0x2b));
  EXPECT_GE(ContrastRatio(on_dark, QColor(0x2b, 0x2b, 0x2b)), kReadableRatio);
  EXPECT_LT(ContrastRatio(on_dark, QColor(0x2b, 0x2b, 0x2b)), 5.5);  // no further than needed
  EXPECT_GT(on_dark.blue(), on_dark.red());                          // still a blue
  EXPECT_EQ(TextOnBoth(QColor(0, 0xff, 0xff), Qt::white), QColor(Qt::black));
  EXPECT_EQ(TextOnBoth(QColor(0x10, 0x10, 0x40), QColor(0x20, 0x20, 0x20)), QColor(Qt::white));
}

// Return and Enter press the focused button, as Space does; a disabled one stays unpressed.
TEST_F(VerdictTest, ReturnAndEnterPressTheFocusedButton) {
  ShowActive();
  EverythingEnabled();
  const struct {
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* call;
  } cases[] = {
      {"Button2", Qt::Key_Return, Qt::NoModifier, "FLASH!"},
      {"Button4", Qt::Key_Enter, Qt::KeypadModifier, "Start Over"},
      {"Button2", Qt::Key_Enter, Qt::KeypadModifier, "FLASH!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    handlers_.calls.clear();
    auto* button = Child<QPushButton>(QString::fromLatin1(c.button));
    button->setFocus();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([this]() { return !handlers_.calls.empty(); }, 5000));
    EXPECT_EQ(handlers_.calls, std::vector<std::string>{c.call});
  }
  auto* flash = Child<QPushButton>(QStringLiteral("Button2"));
  flash->setFocus();
  model_.SetTicked(2, false);  // FLASH! goes off
  ASSERT_FALSE(flash->isEnabled());
  handlers_.calls.clear();
  QTest::keyClick(flash, Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_TRUE(handlers_.calls.empty());
}

// Tab goes as the window reads: the rows top to bottom, the log, then the buttons left to right,
// and round again; Shift+Tab goes back.
TEST_F(VerdictTest, TabFollowsTheLayout) {
  ShowActive();
  EverythingEnabled();
  const std::vector<std::string> order{"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4",
                                       "Memo1",     "Button4",   "Button2",   "Button1"};
  Child<QCheckBox>(QStringLiteral("CheckBox1"))->setFocus();
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < order.size() + 1; ++i) {
    seen.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  std::vector<std::string> expected = order;
  expected.push_back(order.front());
  EXPECT_EQ(seen, expected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "CheckBox1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "Button1");
}

QChar Mnemonic(const QString& text) {
  const int at = text.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

// No letter underlined twice in the window: the menu bar, the buttons and the log's menu.
TEST_F(VerdictTest, NoMnemonicTwice) {
  QStringList texts;
  for (const QAction* item : form_->menuBar()->actions()) {
    texts << item->text();
  }
  for (const QPushButton* button : form_->findChildren<QPushButton*>()) {
    texts << button->text();
  }
  for (const QAction* item : Child<QPlainTextEdit>(QStringLiteral("Memo1"))->actions()) {
    if (!item->isSeparator()) {
      texts << item->text();
    }
  }
  ASSERT_EQ(texts.size(), 8);
  QSet<QChar> letters;
  for (const QString& text : texts) {
    const QChar letter = Mnemonic(text);
    EXPECT_FALSE(letter.isNull()) << text.toStdString();
    EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
    letters.insert(letter);
  }
}

}  // namespace
}  // namespace zan
