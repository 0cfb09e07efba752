// The titles as the window manager gets them: on X11, each top-level window's _NET_WM_NAME is
// exactly its caption, and WM_CLASS names the program as the desktop entry's StartupWMClass
// does. Runs under a real X server (tests/window/under_xvfb.sh starts Xvfb with a window
// manager); skipped on any other platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <string>

#include "engine/controls_model.h"
#include "modal.h"
#include "window/about1.h"
#include "window/flash1.h"

namespace zan {
namespace {

// One property of the window as xprop prints it ("NAME(TYPE) = VALUE"), the value alone.
QString Property(const QWidget& window, const char* name) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
  EXPECT_TRUE(xprop.waitForFinished(10000));
  const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
  const qsizetype equals = line.indexOf(QStringLiteral(" = "));
  return equals < 0 ? line : line.mid(equals + 3);
}

std::string Quoted(const QString& text) {
  return '"' + text.toStdString() + '"';
}

class WindowTitlesX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "needs an X server (run through tests/window/under_xvfb.sh)";
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
      GTEST_SKIP() << "xprop is not installed (x11-utils)";
    }
  }
};

TEST_F(WindowTitlesX11Test, EachTitleIsItsCaptionAndTheClassIsTheProgramsName) {
  RunState run_state;
  ControlsModel model(run_state);
  Form1 form1(model);
  form1.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1));
  EXPECT_EQ(Property(form1, "_NET_WM_NAME").toStdString(),
            Quoted(QString::fromLatin1(Form1::kCaption)));
  EXPECT_TRUE(Property(form1, "WM_CLASS").endsWith(QStringLiteral(", \"zanflash\"")))
      << Property(form1, "WM_CLASS").toStdString();

  AboutBox about(&form1);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(Property(about, "_NET_WM_NAME").toStdString(), Quoted(QStringLiteral("About")));
  about.close();

  bool seen = false;
  test::WhenModal([&seen](QWidget* modal) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
    EXPECT_EQ(Property(*modal, "_NET_WM_NAME").toStdString(), Quoted(QStringLiteral("Error")));
    seen = true;
    qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
  });
  form1.ShowRefusal("Incorrect flash utility for modem.");
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zan
