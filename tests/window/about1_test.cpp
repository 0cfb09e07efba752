/*
 * Builds the About dialog without any window around it, first comparing its fixed layout and
 * captions with literal values, then running it modally and closing it from the keyboard.
 */
#include "window/about1.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "modal.h"
#include "window/bevel_panel.h"

namespace zan {
namespace {

TEST(AboutBoxTest, HoldsPictureNameVersionAndOk) {
  AboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(box.size(), QSize(298, 213));
  // Equal minimum and maximum sizes are what make the dialog impossible to resize.
  EXPECT_EQ(box.minimumSize(), box.maximumSize());

  auto* panel = box.findChild<BevelPanel*>(QStringLiteral("Panel1"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->geometry(), QRect(8, 8, 281, 161));
  EXPECT_EQ(panel->Outer(), BevelPanel::Bevel::kLowered);
  EXPECT_EQ(panel->Inner(), BevelPanel::Bevel::kRaised);

  auto* picture = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->parentWidget(), panel);
  // Positions are relative to the parent, so inside the panel at (8, 8) the picture starts at (20,
  // 20) of the dialog.
  EXPECT_EQ(picture->geometry(), QRect(12, 12, 55, 81));
  EXPECT_TRUE(picture->hasScaledContents());
  EXPECT_FALSE(picture->pixmap().isNull());

  auto* name = box.findChild<QLabel*>(QStringLiteral("ProductName"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->parentWidget(), panel);
  EXPECT_EQ(name->pos(), QPoint(74, 16));
  EXPECT_EQ(name->text(), QStringLiteral("ZAN 56K q3 Modem Upgrade Program       "));

  auto* version = box.findChild<QLabel*>(QStringLiteral("Version"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->pos(), QPoint(74, 40));
  EXPECT_EQ(version->text(), QStringLiteral("Version 1.56/32"));

  auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  EXPECT_EQ(ok->geometry(), QRect(111, 180, 75, 25));
  EXPECT_TRUE(ok->isDefault());
}

TEST(AboutBoxTest, OkClosesWithResultOkAndTheBoxIsCentred) {
  AboutBox box;
  bool checked = false;
  // The callback has to be registered before exec(), which blocks until the dialog closes; checked
  // proves that it really ran.
  test::WhenModal([&](QWidget* modal) {
    EXPECT_EQ(modal, &box);
    const QRect screen = modal->screen()->availableGeometry();
    // Manhattan length adds both offsets: 3 pixels across and 1 down gives 4 and still passes.
    EXPECT_LE((modal->frameGeometry().center() - screen.center()).manhattanLength(), 4);
    // Enter presses the default button.
    QTest::keyClick(modal, Qt::Key_Return);
    checked = true;
  });
  EXPECT_EQ(box.exec(), QDialog::Accepted);
  EXPECT_TRUE(checked);
}

}  // namespace
}  // namespace zan
