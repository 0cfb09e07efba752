#include "window/release_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "window/application.h"
#include "window/qt_translations.h"
#include "payload/command_line.h"
#include "payload/own_texts.h"
#include "payload/release.h"

namespace zan {

std::string NoFirmwareText() {
  return Say(OwnText::kNoFirmware);
}

namespace {

std::string NotARelease(const QString& path, const std::string& why) {
  return Say(OwnText::kNotARelease, {QDir::toNativeSeparators(path).toStdString(), why});
}

}  // namespace

ReleaseChoice ChooseRelease(const QStringList& arguments, const std::string& own_file) {
  QStringList rest = arguments;
  if (!rest.isEmpty() && IsDebugSwitch(rest.front().toStdString())) {
    rest.removeFirst();
  }
  if (!rest.isEmpty()) {
    const QString path = QFileInfo(rest.front()).absoluteFilePath();
    const std::string why = WhyNotARelease(path.toStdString());
    if (!why.empty()) {
      return {std::string(), NotARelease(rest.front(), why)};
    }
    return {path.toStdString(), std::string()};
  }
  if (!WhyNotARelease(own_file).empty()) {
    return {std::string(), NoFirmwareText()};
  }
  return {own_file, std::string()};
}

std::string AskForRelease(const std::string& problem, QWidget* parent) {
  std::string text = problem;
  QString folder = QDir::currentPath();
  LoadQtTranslations(TextLanguage());  // no release yet: the user's locale speaks
  for (;;) {
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("NoFirmwareBox"));
    box.setTextFormat(Qt::PlainText);  // a file name is shown as it is, never as markup
    box.setInformativeText(QString::fromStdString(Say(OwnText::kOpenReleaseToGoOn)));
    QPushButton* open = box.addButton(QString::fromStdString(Say(OwnText::kOpenReleaseButton)),
                                      QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("OpenRelease"));
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(open);
    box.exec();
    if (box.clickedButton() != open) {
      return std::string();
    }

    QFileDialog dialog(parent, QString::fromStdString(Say(OwnText::kOpenReleaseTitle)), folder);
    dialog.setObjectName(QStringLiteral("ReleaseDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      continue;  // back to the box: the user may still cancel there
    }
    const QString path = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
    folder = QFileInfo(path).absolutePath();
    const std::string why = WhyNotARelease(path.toStdString());
    if (why.empty()) {
      return path.toStdString();
    }
    text = NotARelease(path, why);
  }
}

}  // namespace zan
