/*
 * Drives the main window offscreen from both ends: calls on the shared ControlsModel must show up
 * in the widgets, and simulated keys, clicks and menu actions must reach the model or the recorded
 * handlers. Widgets are looked up by object name, so those names are part of what the tests fix.
 * The sequencer state is written straight into the RunState that the model refers to, usually
 * before a tick, because the state decides whether a tick turns FLASH! on. Modal boxes are
 * answered by a callback registered before the call that opens them, since that call returns only
 * after the box has closed. Environment variables are process-wide, so tests that set them unset
 * them again.
 */
#include "window/flash1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modal.h"
#include "window/about1.h"
#include "window/bevel_panel.h"
#include "window/gauge.h"

namespace zan {
namespace {

// Only records the names of the calls in order. Since nothing here closes or changes the window, a
// window that disappears after Button1Click was closed by Form1 itself.
class RecordingHandlers : public Form1Handlers {
 public:
  void FormShow() override { calls.emplace_back("FormShow"); }
  void Button1Click() override { calls.emplace_back("Button1Click"); }
  void Button2Click() override { calls.emplace_back("Button2Click"); }
  void Button4Click() override { calls.emplace_back("Button4Click"); }

  std::vector<std::string> calls;
};

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);
const QColor kPurple(128, 0, 128);
const QColor kBlue(0, 0, 255);
const QColor kAqua(0, 255, 255);
// Longer than a button's pressed look after a mnemonic (100 ms), after which it clicks.
constexpr int kButtonAnimation = 300;

// Gives each test a fresh model, recorder and window. The window is constructed but not shown, so
// a test that needs focus, visibility or shortcuts calls ShowActive first.
class Form1Test : public ::testing::Test {
 protected:
  Form1Test() : form_(std::make_unique<Form1>(model_, &handlers_, &com_map_)) {}

  // findChild searches the whole tree and matches both name and type, so a widget of another class
  // under the right name also yields null. The check is non-fatal because the ASSERT macros
  // compile only in functions returning void; the caller still receives the null.
  template <typename T>
  T* Child(const QString& name) const {
    T* child = form_->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name.toStdString();
    return child;
  }

  // Shortcuts and mnemonics are delivered only to an active window, hence the wait. A failed
  // ASSERT leaves this helper alone, not the test that called it.
  void ShowActive() {
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  // The scan is over and rests in state 20 with the boxes of the given ports enabled.
  void Resting(std::initializer_list<int> enabled) {
    // The state is set first so that a later SetTicked is judged in state 20; during the scan, in
    // states 2 and 4, a tick leaves FLASH! off.
    run_state_.SequencerState = 20;
    for (int n : enabled) {
      model_.SetBoxEnabled(n, true);
    }
    model_.SetStartOverEnabled(true);
  }

  QCheckBox* Box(int n) const { return Child<QCheckBox>(QStringLiteral("CheckBox%1").arg(n)); }

  // Declaration order matters here: members are built from top to bottom, so the model finds its
  // RunState and the form finds the model, handlers and map ready. Destruction runs in reverse,
  // which takes the window down before the objects it was given pointers and references to.
  RunState run_state_;
  ControlsModel model_{run_state_};
  RecordingHandlers handlers_;
  const platform::ComMap com_map_;  // the rows' devices: the environment's
  std::unique_ptr<Form1> form_;
};

TEST_F(Form1Test, WindowFrameMenuAndFont) {
  ShowActive();
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("ZAN 56K q3 Modem Upgrade Program           "));
  // This is the area below the menu bar, so the window as a whole is taller than 418.
  EXPECT_EQ(form_->centralWidget()->size(), QSize(492, 418));
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());  // not resizable
  const Qt::WindowFlags flags = form_->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_FALSE(form_->windowIcon().isNull());
  // The caption is all the title there is: no display name of the application for the window
  // system to append; the program's name is what the desktop entry and WM_CLASS know it by.
  ASSERT_NE(form_->windowHandle(), nullptr);
  EXPECT_EQ(form_->windowHandle()->title(), form_->windowTitle());
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("zanflash"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("zanflash"));

  const QRect screen = form_->screen()->availableGeometry();
  // The frame, including the title bar, is what gets centred; the tolerance of 4 covers the summed
  // horizontal and vertical rounding.
  EXPECT_LE((form_->frameGeometry().center() - screen.center()).manhattanLength(), 4);

  const QList<QAction*> items = form_->menuBar()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("File1"));
  EXPECT_EQ(items[0]->text(), QStringLiteral("E&xit"));
  EXPECT_EQ(items[1]->objectName(), QStringLiteral("About1"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("&About"));
  // Neither entry has a submenu, so both act as soon as they are triggered; other tests rely on
  // this when they trigger File1 and About1 directly.
  for (const QAction* item : items) {
    EXPECT_EQ(item->menu(), nullptr);
  }

  const QFont font = form_->centralWidget()->font();
  // family() returns the requested name, not the font that was found for it, so this holds on
  // machines without that font. pixelSize() would be -1 if the size had been set in points.
  EXPECT_EQ(font.family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(font.pixelSize(), 11);
  // Showing the window once calls FormShow exactly once and no button handler.
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"FormShow"}));
}

TEST_F(Form1Test, EveryControlStartsAtItsPlaceWithItsCaption) {
  // One expected control. A null text means that there is no caption to compare, while an empty
  // string demands an empty caption.
  struct Control {
    const char* name;
    const char* parent;
    QRect geometry;  // an empty size: the control sizes itself to its caption
    const char* text;
    bool enabled;
    bool visible;
  };
  // Coordinates are relative to the named parent. Rows are 24 pixels apart, but CheckBox4 is at
  // 116 where that step would give 112, so the numbers are listed and not computed.
  const Control controls[] = {
      {"Panel1", "ClientArea", {8, 8, 475, 149}, nullptr, true, true},
      {"Label5", "Panel1", {8, 16, 0, 0}, "Port", true, true},
      {"Label6", "Panel1", {72, 16, 0, 0}, "Modem Type Installed", true, true},
      {"Label7", "Panel1", {420, 20, 0, 0}, "Flash", true, true},
      {"Label1", "Panel1", {8, 44, 0, 0}, "COM1", true, true},
      {"Label2", "Panel1", {8, 68, 0, 0}, "COM2", true, true},
      {"Label3", "Panel1", {8, 92, 0, 0}, "COM3", true, true},
      {"Label4", "Panel1", {8, 116, 0, 0}, "COM4", true, true},
      {"Edit1", "Panel1", {66, 40, 331, 21}, "", false, true},
      {"Edit2", "Panel1", {66, 64, 331, 21}, "", false, true},
      {"Edit3", "Panel1", {66, 88, 331, 21}, "", false, true},
      {"Edit4", "Panel1", {66, 112, 331, 21}, "", false, true},
      {"CheckBox1", "Panel1", {428, 40, 17, 17}, "", false, true},
      {"CheckBox2", "Panel1", {428, 64, 17, 17}, "", false, true},
      {"CheckBox3", "Panel1", {428, 88, 17, 17}, "", false, true},
      {"CheckBox4", "Panel1", {428, 116, 17, 17}, "", false, true},
      {"Panel2", "ClientArea", {8, 164, 475, 49}, nullptr, true, true},
      {"Label9", "Panel2", {8, 18, 0, 0}, "Flash Progress:", true, false},
      {"Gauge1", "Panel2", {90, 14, 371, 22}, nullptr, true, false},
      {"Panel3", "ClientArea", {8, 220, 475, 161}, nullptr, true, true},
      {"Label10", "Panel3", {184, 14, 0, 0}, "System events:", true, true},
      {"Memo1", "Panel3", {8, 44, 457, 105}, "", true, true},
      {"Button4", "ClientArea", {119, 388, 75, 25}, "&Start Over", false, true},
      {"Button2", "ClientArea", {206, 388, 75, 25}, "&FLASH!", false, true},
      {"Button1", "ClientArea", {293, 388, 75, 25}, "&Quit", true, true},
      {"MediaPlayer1", "ClientArea", {28, 386, 0, 0}, nullptr, true, false},
  };
  // isVisible() is true only if the ancestors are shown as well, so the visible column can be
  // checked only after the window is up.
  ShowActive();
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* widget = Child<QWidget>(QString::fromLatin1(c.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    // A QRect of width and height 0 counts as empty, so for such entries only the position is
    // compared; Label5, for example, must be at (8, 16) with any size.
    if (c.geometry.isEmpty()) {
      EXPECT_EQ(widget->pos(), c.geometry.topLeft());
    } else {
      EXPECT_EQ(widget->geometry(), c.geometry);
    }
    EXPECT_EQ(widget->isEnabled(), c.enabled);
    EXPECT_EQ(widget->isVisible(), c.visible);
    if (c.text == nullptr) {
      continue;
    }
    const QString text = QString::fromLatin1(c.text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), text);
      EXPECT_GE(label->width(), label->sizeHint().width());  // the whole caption shows
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // QCheckBox and QPushButton both derive from QAbstractButton, so this branch takes both and
      // the inner cast adds the unticked check for boxes alone.
      EXPECT_EQ(edit->text(), text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      EXPECT_EQ(button->text(), text);
      if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        EXPECT_FALSE(box->isChecked());
      }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
      EXPECT_EQ(memo->toPlainText(), text);
    } else {
      // A caption given for a type that no branch handles fails here, so a new table entry cannot
      // pass without being compared.
      ADD_FAILURE() << "no caption to compare";
    }
  }
}

TEST_F(Form1Test, ColoursFontsAndTheLogsLook) {
  const struct {
    const char* name;
    QColor colour;
  } labels[] = {{"Label5", kNavy}, {"Label6", kMaroon}, {"Label7", kPurple}, {"Label1", kNavy},
                {"Label2", kNavy}, {"Label3", kNavy},   {"Label4", kNavy},   {"Label10", kBlue}};
  for (const auto& l : labels) {
    SCOPED_TRACE(l.name);
    auto* label = Child<QLabel>(QString::fromLatin1(l.name));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), l.colour);
  }
  auto* label10 = Child<QLabel>(QStringLiteral("Label10"));
  EXPECT_TRUE(label10->font().bold());
  EXPECT_EQ(label10->font().pixelSize(), 13);

  for (int n = 1; n <= 4; ++n) {
    auto* edit = Child<QLineEdit>(QStringLiteral("Edit%1").arg(n));
    // The edits start disabled and are therefore painted from the Disabled group; a colour set
    // only for the Active group would not be seen.
    EXPECT_EQ(edit->palette().color(QPalette::Disabled, QPalette::Text), kMaroon);
    EXPECT_TRUE(edit->isReadOnly());
  }
  auto* flash = Child<QPushButton>(QStringLiteral("Button2"));
  EXPECT_TRUE(flash->font().bold());
  EXPECT_EQ(flash->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));

  auto* gauge = Child<Gauge>(QStringLiteral("Gauge1"));
  EXPECT_EQ(gauge->ForeColor(), kAqua);
  EXPECT_EQ(gauge->MaxValue(), 100);
  EXPECT_EQ(gauge->Progress(), 0);

  auto* memo = Child<QPlainTextEdit>(QStringLiteral("Memo1"));
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

  for (const char* name : {"Panel1", "Panel2", "Panel3"}) {
    auto* panel = Child<BevelPanel>(QString::fromLatin1(name));
    EXPECT_EQ(panel->Outer(), BevelPanel::Bevel::kRaised);
    EXPECT_EQ(panel->Inner(), BevelPanel::Bevel::kNone);
  }
}

// FLASH! has its bold black caption only while it can be pressed; disabled, it looks like any
// disabled button of the platform, as Start Over and Quit do.
TEST_F(Form1Test, FlashLooksDisabledWhenDisabled) {
  ShowActive();
  auto* flash = Child<QPushButton>(QStringLiteral("Button2"));
  // Both the resting state and a tick are needed to enable FLASH!, so toggling the tick alone
  // gives the enabled and the disabled picture of the same button.
  Resting({2});
  model_.SetTicked(2, true);
  ASSERT_TRUE(flash->isEnabled());
  const QImage enabled = flash->grab().toImage();
  model_.SetTicked(2, false);
  ASSERT_FALSE(flash->isEnabled());
  const QImage disabled = flash->grab().toImage();
  EXPECT_NE(enabled, disabled);

  // A disabled button with the same caption, font and size and the platform's own colours.
  QPushButton reference(flash->text(), Child<QWidget>(QStringLiteral("ClientArea")));
  // Some styles reserve space for a default frame around auto-default buttons, which would upset
  // the pixel comparison. The reference lives on the stack and detaches from its parent when the
  // test ends, before the fixture deletes the window.
  reference.setAutoDefault(false);
  reference.setFont(flash->font());
  reference.setGeometry(0, 0, flash->width(), flash->height());
  reference.setEnabled(false);
  reference.show();
  EXPECT_EQ(disabled, reference.grab().toImage());
  EXPECT_EQ(flash->palette().color(QPalette::Disabled, QPalette::ButtonText),
            reference.palette().color(QPalette::Disabled, QPalette::ButtonText));
  EXPECT_NE(flash->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::black));
  // Inactive is checked too, so the caption stays black when the enabled button's window loses the
  // focus.
  EXPECT_EQ(flash->palette().color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::black));
}

TEST_F(Form1Test, EscapeAndAltQPressQuitWhileItIsEnabled) {
  ShowActive();
  model_.SetQuitEnabled(false);
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  QTest::keyClick(form_.get(), Qt::Key_Q, Qt::AltModifier);
  // A mnemonic clicks with a delay, so an empty record means something only after waiting longer
  // than that delay.
  QTest::qWait(kButtonAnimation);
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"FormShow"}));
  EXPECT_TRUE(form_->isVisible());

  model_.SetQuitEnabled(true);
  QTest::keyClick(form_.get(), Qt::Key_Escape);
  // Escape is checked without a wait: its click must have arrived by the time keyClick returns,
  // unlike the one from Alt+Q below.
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"FormShow", "Button1Click"}));
  EXPECT_FALSE(form_->isVisible());

  // Quit hid the window, so it has to be shown and active again before it can take Alt+Q. Clearing
  // afterwards drops the earlier calls and anything that showing it again recorded.
  ShowActive();
  handlers_.calls.clear();
  QTest::keyClick(form_.get(), Qt::Key_Q, Qt::AltModifier);
  // A mnemonic presses its button visibly: the click comes a moment later.
  EXPECT_TRUE(QTest::qWaitFor([this]() { return !handlers_.calls.empty(); }, 5000));
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"Button1Click"}));
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Form1Test, AltFAndAltSPressFlashAndStartOverWhenEnabled) {
  ShowActive();
  handlers_.calls.clear();
  QTest::keyClick(form_.get(), Qt::Key_F, Qt::AltModifier);
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
  QTest::qWait(kButtonAnimation);
  EXPECT_TRUE(handlers_.calls.empty());

  Resting({2});
  model_.SetTicked(2, true);
  ASSERT_TRUE(model_.FlashEnabled());
  QTest::keyClick(form_.get(), Qt::Key_F, Qt::AltModifier);
  // Waiting for the first call before sending Alt+S keeps the two delayed clicks from overlapping
  // and makes their recorded order certain.
  EXPECT_TRUE(QTest::qWaitFor([this]() { return handlers_.calls.size() == 1; }, 5000));
  QTest::keyClick(form_.get(), Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this]() { return handlers_.calls.size() == 2; }, 5000));
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"Button2Click", "Button4Click"}));
  EXPECT_TRUE(form_->isVisible());
}

TEST_F(Form1Test, ExitClosesTheWindowWithoutQuit) {
  ShowActive();
  bool closed = false;
  // The signal is observed separately from visibility, because a window that was merely hidden
  // would also report isVisible() as false.
  QObject::connect(form_.get(), &Form1::formClosed, [&closed]() { closed = true; });
  Child<QAction>(QStringLiteral("File1"))->trigger();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(closed);
  EXPECT_EQ(handlers_.calls, std::vector<std::string>({"FormShow"}));
}

TEST_F(Form1Test, AboutOpensModallyOwnedByTheWindowAndClosesWithOk) {
  ShowActive();
  bool seen = false;
  test::WhenModal([&](QWidget* modal) {
    auto* box = qobject_cast<AboutBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->parentWidget(), form_.get());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About"));
    seen = true;
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("OKButton")), Qt::LeftButton);
  });
  // trigger() returns only once the box has been closed, so the checks after it see the finished
  // state without waiting.
  Child<QAction>(QStringLiteral("About1"))->trigger();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(form_->findChildren<AboutBox*>().isEmpty());  // freed when it closed
  EXPECT_TRUE(form_->isVisible());
}

// The tool tip names the row's device and the reason no modem answered there.
TEST_F(Form1Test, RowsShowTheModelsTextsAndReasons) {
  // The window and the map already exist at this point, so the tool tip can name this device only
  // if the variable is read when the row is updated, not when the window is built.
  qputenv("ZANFLASH_COM1", "/dev/ttyUSB0");
  qunsetenv("ZANFLASH_COM2");
  model_.SetRowText(1, "No modem found.", "permission denied (join the dialout group)");
  // Model texts are Latin-1 bytes, and the widget must show the matching Unicode characters. The
  // literal is split after \xAB because a hex escape takes every hex digit that follows, and the b
  // would become part of it.
  model_.SetRowText(2,
                    "Modem is not a ZAN 56K q3 \xAB"
                    "b\xE9ta\xBB.");
  auto* edit1 = Child<QLineEdit>(QStringLiteral("Edit1"));
  auto* edit2 = Child<QLineEdit>(QStringLiteral("Edit2"));
  EXPECT_EQ(edit1->text(), QStringLiteral("No modem found."));
  EXPECT_EQ(edit1->toolTip(),
            QStringLiteral("/dev/ttyUSB0: permission denied (join the dialout group)"));
  EXPECT_EQ(edit2->text(), QString::fromUtf8("Modem is not a ZAN 56K q3 \u00ABb\u00E9ta\u00BB."));
  // Row 2 has neither a device nor a reason, which gives the fixed text; row 1 joined the two as
  // "device: reason".
  EXPECT_EQ(edit2->toolTip(), QStringLiteral("no device"));

  // An update without a reason also drops the old one, so the tool tip shrinks to the device path.
  model_.SetRowText(1, "");
  EXPECT_EQ(edit1->text(), QString());
  EXPECT_EQ(edit1->toolTip(), QStringLiteral("/dev/ttyUSB0"));
  qunsetenv("ZANFLASH_COM1");

  model_.SetLabel6Caption("Tipi Di Modem Installato");
  auto* label6 = Child<QLabel>(QStringLiteral("Label6"));
  EXPECT_EQ(label6->text(), QStringLiteral("Tipi Di Modem Installato"));
  // The label must grow with the longer caption while its top left corner stays in place.
  EXPECT_GE(label6->width(), label6->sizeHint().width());
  EXPECT_EQ(label6->pos(), QPoint(72, 16));
}

TEST_F(Form1Test, BoxesShowProgramTicksAndTakeUserClicks) {
  ShowActive();
  // The scan ticks COM2, then COM4: only box 4 stays ticked, FLASH! stays off.
  run_state_.SequencerState = 2;
  // Ticks exclude one another, so ticking box 4 afterwards clears box 2. Program ticks work
  // although the boxes are still disabled.
  model_.SetTicked(2, true);
  run_state_.SequencerState = 4;
  model_.SetTicked(4, true);
  auto* flash = Child<QPushButton>(QStringLiteral("Button2"));
  EXPECT_FALSE(Box(2)->isChecked());
  EXPECT_TRUE(Box(4)->isChecked());
  EXPECT_FALSE(flash->isEnabled());

  // State 5: the boxes of the matching ports, FLASH!, Start Over.
  run_state_.SequencerState = 5;
  model_.SetStartOverEnabled(true);
  // Box 4 is still ticked from state 4, so judging the button again in state 5 turns FLASH! on
  // without a new tick.
  model_.UpdateFlashButton();
  model_.SetBoxEnabled(2, true);
  model_.SetBoxEnabled(4, true);
  EXPECT_TRUE(flash->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(QStringLiteral("Button4"))->isEnabled());
  EXPECT_TRUE(Box(2)->isEnabled());
  EXPECT_FALSE(Box(3)->isEnabled());

  // The click moves the tick from box 4 to box 2. One box is ticked before and after, so FLASH!
  // stays enabled.
  QTest::mouseClick(Box(2), Qt::LeftButton);
  EXPECT_TRUE(model_.Ticked(2));
  EXPECT_FALSE(model_.Ticked(4));
  EXPECT_TRUE(Box(2)->isChecked());
  EXPECT_FALSE(Box(4)->isChecked());
  EXPECT_TRUE(flash->isEnabled());

  QTest::mouseClick(Box(2), Qt::LeftButton);  // the ticked box unticks
  EXPECT_FALSE(model_.Ticked(2));
  EXPECT_FALSE(Box(2)->isChecked());
  EXPECT_FALSE(flash->isEnabled());

  // Qt delivers no click to a disabled widget, so neither the model nor the box may change.
  QTest::mouseClick(Box(3), Qt::LeftButton);  // a port that did not match
  EXPECT_FALSE(model_.Ticked(3));
  EXPECT_FALSE(Box(3)->isChecked());

  // The keyboard ticks the focused box the same way.
  Box(4)->setFocus();
  QTest::keyClick(Box(4), Qt::Key_Space);
  EXPECT_TRUE(model_.Ticked(4));
  EXPECT_TRUE(flash->isEnabled());

  // Start Over's order: untick the four boxes, then disable them.
  model_.UntickAll();
  model_.SetAllBoxesEnabled(false);
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(Box(n)->isChecked());
    EXPECT_FALSE(Box(n)->isEnabled());
  }
  EXPECT_FALSE(flash->isEnabled());
}

TEST_F(Form1Test, GaugeAndItsLabelFollowTheModel) {
  ShowActive();
  auto* label9 = Child<QLabel>(QStringLiteral("Label9"));
  auto* gauge = Child<Gauge>(QStringLiteral("Gauge1"));
  model_.SetProgressVisible(true);
  EXPECT_TRUE(label9->isVisible());
  EXPECT_TRUE(gauge->isVisible());

  model_.SetGaugeMax(438079);
  // 8191 * 32 is 262112, which is 59.83 percent of 438079. The expected 59% shows that the
  // fraction is cut off, not rounded.
  model_.AddGaugeProgress(8191 * 32);
  EXPECT_EQ(gauge->MaxValue(), 438079);
  EXPECT_EQ(gauge->Progress(), 8191 * 32);
  EXPECT_EQ(gauge->Text(), QStringLiteral("59%"));
  // These steps would bring the sum to 262112 + 819100 = 1081212; progress must stop at the
  // maximum of 438079 and the text at 100%.
  for (int i = 0; i < 100; ++i) {
    model_.AddGaugeProgress(8191);
  }
  EXPECT_EQ(gauge->Progress(), 438079);
  EXPECT_EQ(gauge->Text(), QStringLiteral("100%"));

  model_.SetProgressVisible(false);
  // The gauge follows the model while hidden too, so the next run does not appear with the old
  // value.
  model_.SetGaugeProgress(0);
  EXPECT_FALSE(label9->isVisible());
  EXPECT_FALSE(gauge->isVisible());
  EXPECT_EQ(gauge->Progress(), 0);
}

TEST_F(Form1Test, LogLinesAreAppendedReadOnlyAndNotWrapped) {
  ShowActive();
  auto* memo = Child<QPlainTextEdit>(QStringLiteral("Memo1"));
  const std::string long_line(300, 'x');
  model_.LogEvent("ZAN 56K q3 flash utility initialized...");
  model_.LogEvent("Suche nach Modem an COM1 l\xE4uft.");
  model_.LogEvent(long_line);
  // Each event becomes one text block, and the first leaves no blank block in front: three events,
  // three blocks.
  ASSERT_EQ(memo->blockCount(), 3);
  EXPECT_EQ(memo->document()->findBlockByNumber(0).text(),
            QStringLiteral("ZAN 56K q3 flash utility initialized..."));
  EXPECT_EQ(memo->document()->findBlockByNumber(1).text(),
            QString::fromUtf8("Suche nach Modem an COM1 l\u00E4uft."));
  const QTextBlock last = memo->document()->findBlockByNumber(2);
  EXPECT_EQ(last.text().size(), 300);
  ASSERT_NE(last.layout(), nullptr);
  EXPECT_EQ(last.layout()->lineCount(), 1);  // one screen line however long

  memo->setFocus();
  // Typing and Backspace must both bounce off the log; the last block keeping its 300 characters
  // shows that neither changed it.
  QTest::keyClicks(memo, "typed");
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(memo->blockCount(), 3);
  EXPECT_EQ(memo->document()->findBlockByNumber(2).text().size(), 300);

  // Many lines: the newest one is in view.
  for (int i = 0; i < 40; ++i) {
    model_.LogEvent("line " + std::to_string(i));
  }
  QApplication::processEvents();
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  // Without this the comparison above could pass as 0 == 0 in a log that had nothing to scroll.
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);

  // Clearing resets the log completely: the next line becomes the first one, with no blank line
  // before it.
  model_.ClearLog();
  EXPECT_EQ(memo->toPlainText(), QString());
  model_.LogEvent("Complete.");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("Complete."));
}

const char kGermanNoModem[] =
    "Stellen Sie sicher, dass Ihr Modem eingeschalten ist und klicken Sie anschlieesend auf "
    "den Button \"Start Over\".";

TEST_F(Form1Test, TheLogScrollsSidewaysForALongLineAndCanBeCopiedAndSaved) {
  ShowActive();
  auto* memo = Child<QPlainTextEdit>(QStringLiteral("Memo1"));
  QScrollBar* sideways = memo->horizontalScrollBar();
  model_.LogEvent("Complete.");
  QApplication::processEvents();
  EXPECT_FALSE(sideways->isVisible());
  // German catalogue row 4 is wider than the log: a bar to read it, and still one line.
  model_.LogEvent(kGermanNoModem);
  QApplication::processEvents();
  EXPECT_TRUE(sideways->isVisible());
  EXPECT_GT(sideways->maximum(), 0);
  EXPECT_EQ(memo->document()->findBlockByNumber(1).layout()->lineCount(), 1);

  const QList<QAction*> items = memo->actions();
  EXPECT_EQ(memo->contextMenuPolicy(), Qt::ActionsContextMenu);
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), QStringLiteral("&Copy"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Select A&ll"));
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), QString::fromUtf8("Sa&ve As\u2026"));
  // Copy follows the selection: it is disabled with nothing selected and comes on through Select
  // All.
  EXPECT_FALSE(items[0]->isEnabled());  // nothing selected
  items[1]->trigger();
  EXPECT_TRUE(items[0]->isEnabled());
  QApplication::clipboard()->clear();
  items[0]->trigger();
  const QString both = QStringLiteral("Complete.\n") + QString::fromLatin1(kGermanNoModem);
  // Qt marks paragraph ends in selected text with U+2029, so they are turned into newlines before
  // comparing.
  EXPECT_EQ(QApplication::clipboard()->text().replace(QChar(0x2029), QLatin1Char('\n')), both);

  // Save As: the file dialog, then the lines as UTF-8, one each.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  test::WhenModal([&dir](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->setDirectory(dir.path());
    // This is the object name of the input field inside Qt's own file dialog, so the test depends
    // on that dialog being used and not a native one.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("events"));
    // QFileDialog declares accept() protected while QDialog has it public, so the call goes
    // through the base class; being virtual, it still runs the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();
  });
  items[3]->trigger();
  // The name was entered as "events", so the .txt suffix has to come from the dialog.
  QFile saved(dir.filePath(QStringLiteral("events.txt")));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The last line ends in a newline as well, although the text on the clipboard does not.
  EXPECT_EQ(saved.readAll(), (both + QLatin1Char('\n')).toUtf8());

  QString error;
  // A missing folder is not created; the call returns false and puts a message into error.
  EXPECT_FALSE(form_->SaveLogAs(dir.filePath(QStringLiteral("no-such-folder/events.txt")), &error));
  EXPECT_FALSE(error.isEmpty());
}

// Save As writes only a regular file of its own: a FIFO, a device node or a symbolic link under
// the chosen name is refused and left as it was; a regular file is replaced whole.
TEST_F(Form1Test, SaveAsReplacesOnlyRegularFiles) {
  model_.LogEvent("one");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath(QStringLiteral("fifo")).toStdString();
  // A plain blocking open of a FIFO for writing waits for a reader, and there is none here, so
  // writing to the path without looking at its type first could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string victim = dir.filePath(QStringLiteral("victim")).toStdString();
  {
    // The inner scope closes the file, so its bytes are on disk before anything else looks at it.
    QFile file(QString::fromStdString(victim));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious");
  }
  const std::string link = dir.filePath(QStringLiteral("link")).toStdString();
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
  for (const auto& [path, type] :
       {std::pair{fifo, S_IFIFO}, std::pair{std::string("/dev/null"), S_IFCHR},
        std::pair{link, S_IFLNK}}) {
    QString error;
    EXPECT_FALSE(form_->SaveLogAs(QString::fromStdString(path), &error)) << path;
    EXPECT_FALSE(error.isEmpty()) << path;
    struct stat st {};
    // lstat does not follow a symbolic link, so it shows whether the link itself is still there
    // and not what it points to.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & S_IFMT, static_cast<mode_t>(type)) << path;
  }
  QFile kept(QString::fromStdString(victim));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The link pointed to this file, so unchanged contents prove that nothing was written through
  // it.
  EXPECT_EQ(kept.readAll(), QByteArray("precious"));
  QString error;
  EXPECT_TRUE(form_->SaveLogAs(QString::fromStdString(victim), &error)) << error.toStdString();
  QFile saved(QString::fromStdString(victim));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The new text has 4 bytes and the old one 8, so a save that overwrote without truncating would
  // leave "ious" behind.
  EXPECT_EQ(saved.readAll(), QByteArray("one\n"));
}

TEST_F(Form1Test, AWindowMadeLaterDrawsWhatTheModelAlreadyHolds) {
  qputenv("ZANFLASH_COM3", "/dev/ttyS2");
  model_.LogEvent("one");
  model_.LogEvent("two");
  model_.SetRowText(3, "No modem found.", "no such device");
  Resting({3});
  model_.SetTicked(3, true);
  model_.SetLabel6Caption("Tipi Di Modem Installato");
  // Both windows share one model, and this one gets no handlers. It is never shown, so what it
  // holds must have been taken from the model during construction.
  Form1 second(model_, nullptr, &com_map_);
  EXPECT_EQ(second.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText(),
            QStringLiteral("one\ntwo"));
  EXPECT_EQ(second.findChild<QLineEdit*>(QStringLiteral("Edit3"))->toolTip(),
            QStringLiteral("/dev/ttyS2: no such device"));
  qunsetenv("ZANFLASH_COM3");
  EXPECT_TRUE(second.findChild<QCheckBox*>(QStringLiteral("CheckBox3"))->isChecked());
  EXPECT_TRUE(second.findChild<QPushButton*>(QStringLiteral("Button2"))->isEnabled());
  EXPECT_EQ(second.findChild<QLabel*>(QStringLiteral("Label6"))->text(),
            QStringLiteral("Tipi Di Modem Installato"));
}

// While a flash run has Quit disabled, Exit and the close box ask first ("No" the default and
// the window stays); the engine's own end of the program does not ask.
TEST_F(Form1Test, ExitDuringAFlashRunAsksFirst) {
  ShowActive();
  form_->Model().SetQuitEnabled(false);
  // No comes first because it leaves the window open for the second round; Yes closes it.
  for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    bool asked = false;
    test::WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->objectName(), QStringLiteral("ExitQuestion"));
      EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
      EXPECT_TRUE(box->text().contains(QStringLiteral("boot loader")));
      asked = true;
      box->button(answer)->click();
    });
    Child<QAction>(QStringLiteral("File1"))->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(form_->isVisible(), answer == QMessageBox::No);
  }
  // Quit is still disabled here, so CloseMainWindow goes through in the very situation where Exit
  // had to ask.
  ShowActive();
  form_->CloseMainWindow();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Form1Test, ErrorAndRefusalBoxes) {
  ShowActive();
  // The two kinds of box differ only in title and object name; text, icon and the single OK button
  // are checked alike for both.
  const struct {
    bool refusal;
    const char* title;
    const char* object_name;
  } cases[] = {{false, "ZAN 56K q3 Modem Flash Utility    ", "ErrorBox"},
               {true, "Error", "RefusalBox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object_name);
    bool seen = false;
    test::WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->objectName(), QString::fromLatin1(c.object_name));
      EXPECT_EQ(box->windowTitle(), QString::fromLatin1(c.title));
      EXPECT_EQ(box->icon(), QMessageBox::Critical);
      // The byte \xB0 goes in as Latin-1 and must come out as U+00B0, the same conversion as for
      // rows and log lines.
      EXPECT_EQ(box->text(), QString::fromUtf8("Incorrect flash utility for modem. \u00B0"));
      EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
      seen = true;
      box->button(QMessageBox::Ok)->click();
    });
    if (c.refusal) {
      form_->ShowRefusal("Incorrect flash utility for modem. \xB0");
    } else {
      form_->ShowError("Incorrect flash utility for modem. \xB0");
    }
    EXPECT_TRUE(seen);
  }
  form_->CloseMainWindow();
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Form1Test, SavesItsPictureOnRequestAndWhenStartOverComesOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ShowActive();
  const QString direct = dir.filePath(QStringLiteral("direct.png"));
  ASSERT_TRUE(form_->SaveScreenshot(direct));
  const QImage image(direct);
  // The picture is in device pixels while size() is in logical ones: at a ratio of 2, a width of
  // 492 gives 984 pixels.
  EXPECT_EQ(image.size(), form_->size() * form_->devicePixelRatio());

  const QString hooked = dir.filePath(QStringLiteral("hooked.png"));
  // The variable is set only while this window is constructed, so the path must be read then and
  // kept; form_ was built earlier and does not save to it.
  qputenv("ZANFLASH_SCREENSHOT", hooked.toLocal8Bit());
  Form1 watched(model_, nullptr);
  qunsetenv("ZANFLASH_SCREENSHOT");
  watched.show();
  model_.LogEvent("Complete.");
  QApplication::processEvents();
  EXPECT_FALSE(QFile::exists(hooked));  // nothing yet: Start Over is still off
  // Start Over coming on is the trigger, and the file may appear a little later, hence the wait of
  // up to five seconds.
  model_.SetStartOverEnabled(true);
  EXPECT_TRUE(QTest::qWaitFor([&]() { return QFile::exists(hooked); }, 5000));
  EXPECT_FALSE(QImage(hooked).isNull());
}

}  // namespace
}  // namespace zan
