// The window tests need an application object; they draw off screen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>

#include "window/application.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  zan::SetUpApplication(app);
  return RUN_ALL_TESTS();
}
