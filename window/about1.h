// The About box: the program's picture, name and version, and an OK button that closes it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zan {

class BevelPanel;

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // "ZAN 56K q3 Modem Upgrade Program" followed by seven spaces.
  static const char kProductName[];
  static const char kVersion[];

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  BevelPanel* panel_ = nullptr;
  QLabel* program_icon_ = nullptr;
  QLabel* product_name_ = nullptr;
  QLabel* version_ = nullptr;
  QPushButton* ok_button_ = nullptr;
};

}  // namespace zan
