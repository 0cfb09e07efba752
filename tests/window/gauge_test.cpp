/*
 * Reads the gauge's text and single pixels of a grabbed picture to check the filled share and the
 * limits on progress.
 */
#include "window/gauge.h"

#include <gtest/gtest.h>

#include <QImage>

namespace zan {
namespace {

TEST(GaugeTest, FillsItsShareAndShowsThePercentage) {
  Gauge gauge;
  gauge.resize(102, 22);  // 100 pixels inside the border
  gauge.SetForeColor(QColor(0, 255, 255));
  gauge.SetBackColor(Qt::white);
  gauge.SetMaxValue(200);
  gauge.SetProgress(50);
  EXPECT_EQ(gauge.Text(), QStringLiteral("25%"));

  const QImage image = gauge.grab().toImage();
  EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black));   // the border
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0, 255, 255));  // done
  // 50 of 200 is a quarter: 25 of the 100 inner pixels, x = 1 to 25.
  EXPECT_EQ(image.pixelColor(25, 2), QColor(0, 255, 255));
  EXPECT_EQ(image.pixelColor(27, 2), QColor(Qt::white));  // still to do
  EXPECT_EQ(image.pixelColor(99, 19), QColor(Qt::white));

  gauge.SetProgress(1000);
  EXPECT_EQ(gauge.Progress(), 200);
  EXPECT_EQ(gauge.Text(), QStringLiteral("100%"));
  EXPECT_EQ(gauge.grab().toImage().pixelColor(99, 19), QColor(0, 255, 255));
  gauge.SetProgress(-1);
  EXPECT_EQ(gauge.Progress(), 0);
  // A maximum of zero leaves nothing to divide by, yet the text must read 0%.
  gauge.SetMaxValue(0);
  EXPECT_EQ(gauge.Text(), QStringLiteral("0%"));
}

}  // namespace
}  // namespace zan
