#include "window/about1.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "window/bevel_panel.h"
#include "window/window_font.h"

namespace zan {

const char AboutBox::kProductName[] = "ZAN 56K q3 Modem Upgrade Program       ";
const char AboutBox::kVersion[] = "Version 1.56/32";

namespace {

QLabel* MakeLabel(const char* name, const char* text, int left, int top, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setMargin(0);
  label->setIndent(0);
  label->adjustSize();
  label->move(left, top);
  return label;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setFont(WindowFont());
  setFixedSize(298, 213);
  setSizeGripEnabled(false);

  panel_ = new BevelPanel(BevelPanel::Bevel::kLowered, BevelPanel::Bevel::kRaised, this);
  panel_->setObjectName(QStringLiteral("Panel1"));
  panel_->setGeometry(8, 8, 281, 161);

  program_icon_ = new QLabel(panel_);
  program_icon_->setObjectName(QStringLiteral("ProgramIcon"));
  program_icon_->setPixmap(QPixmap(QStringLiteral(":/zanflash/about_picture.png")));
  program_icon_->setScaledContents(true);
  program_icon_->setGeometry(12, 12, 55, 81);

  product_name_ = MakeLabel("ProductName", kProductName, 74, 16, panel_);
  version_ = MakeLabel("Version", kVersion, 74, 40, panel_);

  ok_button_ = new QPushButton(QStringLiteral("OK"), this);
  ok_button_->setObjectName(QStringLiteral("OKButton"));
  ok_button_->setGeometry(111, 180, 75, 25);
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    // Centred on the screen, not on the main window.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  }
  QDialog::showEvent(event);
}

}  // namespace zan
