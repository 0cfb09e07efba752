/*
 * Decides which release file the window program reads and, when none is usable, words the reason
 * and asks the user for one. ChooseRelease opens no dialog: it returns either a path or a problem
 * with its details, in the form AskForRelease takes for its first box. Both judge a file by
 * WhyNotARelease, where an empty string means the file is a release; the Intel HEX test only picks
 * the wording for a file already refused.
 */
#include "window/release_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <cctype>

#include <QFile>

#include "payload/command_line.h"
#include "payload/release.h"
#include "window/application.h"
#include "window/window_texts.h"

namespace zan {

const char kNoFirmwareText[] = "This copy of the flash utility carries no firmware.";

namespace {

std::string Technical(const QString& path, const std::string& why) {
  return QDir::toNativeSeparators(path).toStdString() + " is not a release: " + why + ".";
}

// An Intel HEX text: records that begin with a colon and hold only hexadecimal digits.
bool LooksLikeIntelHex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return false;
  }
  const QByteArray head = file.read(4096);
  const QList<QByteArray> lines = head.split('\n');
  int records = 0;
  for (int i = 0; i < lines.size(); ++i) {
    QByteArray line = lines[i].trimmed();
    if (line.isEmpty() || (i == lines.size() - 1 && head.size() == 4096)) {
      continue;  // a blank line, or the last line cut by the read
    }
    // The shortest record has 11 characters: the colon, then 2 digits of count, 4 of address, 2 of
    // type and 2 of checksum, as in :00000001FF.
    if (line.size() < 11 || line[0] != ':') {
      return false;
    }
    for (int c = 1; c < line.size(); ++c) {
      // The cast matters for bytes above 0x7F: where char is signed they would be negative, which
      // isxdigit must not be given.
      if (!std::isxdigit(static_cast<unsigned char>(line[c]))) {
        return false;
      }
    }
    ++records;
  }
  // An empty or blank file holds no record and is not taken for HEX.
  return records > 0;
}

}  // namespace

std::string NotAReleaseText(const QString& path) {
  const QString name = QDir::toNativeSeparators(path);
  return (LooksLikeIntelHex(path) ? texts::NotAReleaseLooksLikeHex() : texts::NotAReleaseAtAll())
      .arg(name)
      .toStdString();
}

ReleaseChoice ChooseRelease(const QStringList& arguments, const std::string& own_file) {
  QStringList rest = arguments;
  if (!rest.isEmpty() && IsDebugSwitch(rest.front().toStdString())) {
    rest.removeFirst();
  }
  // A named file takes precedence over the program's own, and when it is refused the problem is
  // returned without falling back to own_file. Arguments after it are not looked at.
  if (!rest.isEmpty()) {
    const QString path = QFileInfo(rest.front()).absoluteFilePath();
    const std::string why = WhyNotARelease(path.toStdString());
    if (!why.empty()) {
      return {std::string(), NotAReleaseText(rest.front()), Technical(rest.front(), why)};
    }
    return {path.toStdString(), std::string(), std::string()};
  }
  if (!WhyNotARelease(own_file).empty()) {
    return {std::string(), kNoFirmwareText, std::string()};
  }
  return {own_file, std::string(), std::string()};
}

std::string AskForRelease(const std::string& problem, const std::string& details, QWidget* parent) {
  std::string text = problem;
  std::string why = details;
  QString folder = QDir::currentPath();
  for (;;) {
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(kApplicationTitle),
                    QString::fromStdString(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("NoFirmwareBox"));
    box.setTextFormat(Qt::PlainText);  // a file name is shown as it is, never as markup
    box.setInformativeText(texts::ChooseTheRelease());
    if (!why.empty()) {
      box.setDetailedText(QString::fromStdString(why));
    }
    QPushButton* open =
        box.addButton(QStringLiteral("&Open Release\u2026"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("OpenRelease"));
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(open);
    box.exec();
    // Escape or closing the box counts as cancelling too.
    if (box.clickedButton() != open) {
      return std::string();
    }

    QFileDialog dialog(parent, QStringLiteral("Open Release"), folder);
    dialog.setObjectName(QStringLiteral("ReleaseDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
      continue;  // back to the box: the user may still cancel there
    }
    const QString path = QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
    // Kept even when the file is refused, so the next dialog opens in the same folder.
    folder = QFileInfo(path).absolutePath();
    const std::string reason = WhyNotARelease(path.toStdString());
    if (reason.empty()) {
      return path.toStdString();
    }
    text = NotAReleaseText(path);
    why = Technical(path, reason);
  }
}

}  // namespace zan
