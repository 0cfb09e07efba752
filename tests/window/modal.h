// Lets a test look at a modal box from inside its exec() and close it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zan::test {

// Once a modal widget is up (checked every 10 ms for at most 5 s), calls check with it. check is
// expected to close it; if it does not, the widget is closed afterwards, so no test hangs.
inline void WhenModal(std::function<void(QWidget*)> check) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, check = std::move(check)]() {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      if (clock->elapsed() > 5000) {
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "no modal box came up";
      }
      return;
    }
    timer->stop();
    timer->deleteLater();
    check(modal);
    if (modal != nullptr && QApplication::activeModalWidget() == modal) {
      ADD_FAILURE() << "the modal box was still open";
      modal->close();
    }
  });
  timer->start(10);
}

}  // namespace zan::test
