/*
 * Tests how the release program is chosen: first the decision made from the arguments and the
 * program's own file, without a window, then the loop of message box and file dialog that asks for
 * it. The asking call blocks while its windows are open, so a test first queues its answers with
 * InTurn, one step from Box or Dialog per expected window, and then makes the call, which returns
 * the chosen path or an empty string.
 */
#include "window/release_chooser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "modal.h"
#include "payload/trailer.h"

namespace zan {
namespace {

class ReleaseChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The smallest release: the sound, no members, a trailer that names a product.
    TTrailerConfig config;
    config.ATI3Response = "ZAN 56K q3";
    config.Countries[0] = true;
    const TrailerBytes trailer = EncodeTrailer(config);
    QByteArray bytes("RIFF");
    // RIFF already takes 4 bytes, so 27954 zeros bring the first part to exactly 27958 bytes and
    // the trailer starts at that offset.
    bytes.append(QByteArray(27958 - 4, '\0'));
    bytes.append(reinterpret_cast<const char*>(trailer.data()), static_cast<int>(trailer.size()));
    Write(release_, bytes);
    Write(bare_, QByteArray(100, '\x7f'));
  }

  void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // Must stay ahead of the two paths: members are initialised in order of declaration, and theirs
  // call dir_.filePath(). The folder is deleted with the fixture, so each test has its own files.
  QTemporaryDir dir_;
  QString release_ = dir_.filePath(QStringLiteral("zanflash-release"));
  QString bare_ = dir_.filePath(QStringLiteral("zanflash"));
};

TEST_F(ReleaseChooserTest, TheCommandLineOrTheOwnFileDecidesWhetherToAsk) {
  const std::string bare = bare_.toStdString();
  const std::string release = release_.toStdString();
  const std::string not_a_release =
      bare + " is not a ZAN 56K q3 flash release. Choose the release program you received.";
  const std::string none = dir_.filePath("none").toStdString();
  // own_file plays the running program and counts only when no argument names a file: a named file
  // that is no release is a problem even if own_file is one. /ud is not taken for a file name.
  const struct {
    const char* name;
    QStringList arguments;
    std::string own_file;
    std::string path;
    std::string problem;
    std::string details;  // the start of it
  } cases[] = {
      {"a release on its own", {}, release, release, "", ""},
      {"a release in debug mode", {"/ud"}, release, release, "", ""},
      {"the bare program", {}, bare, "", NoFirmwareText(), ""},
      {"the bare program in debug mode", {"/UD"}, bare, "", NoFirmwareText(), ""},
      {"the bare program given a release", {release_}, bare, release, "", ""},
      {"debug mode and a release", {"/ud", release_}, bare, release, "", ""},
      {"a release given the bare program",
       {bare_},
       release,
       "",
       not_a_release,
       bare + " is not a release: it is too short"},
      {"a file that is not there",
       {dir_.filePath("none")},
       release,
       "",
       none + " is not a ZAN 56K q3 flash release. Choose the release program you received.",
       none + " is not a release: No such file"},
      {"a folder",
       {dir_.path()},
       release,
       "",
       dir_.path().toStdString() +
           " is not a ZAN 56K q3 flash release. Choose the release program you received.",
       dir_.path().toStdString() + " is not a release"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReleaseChoice choice = ChooseRelease(c.arguments, c.own_file);
    EXPECT_EQ(choice.path, c.path);
    EXPECT_EQ(choice.problem, c.problem);
    // Only as many characters as expected are compared, so an empty expectation accepts whatever
    // details there are.
    EXPECT_EQ(choice.details.substr(0, c.details.size()), c.details) << choice.details;
    EXPECT_EQ(choice.path.empty(), !choice.problem.empty());
  }
  // A relative RELEASE is taken from the current folder and made absolute.
  const QString cwd = QDir::currentPath();
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  const ReleaseChoice relative = ChooseRelease({QStringLiteral("zanflash-release")}, bare);
  QDir::setCurrent(cwd);
  EXPECT_EQ(relative.path, release);
}

using Step = std::function<void(QWidget*)>;

// Runs each step on the next modal box or dialog that comes up, one after the other.
void InTurn(std::vector<Step> steps) {
  if (steps.empty()) {
    return;
  }
  test::WhenModal([steps](QWidget* modal) mutable {
    // Copied, not referenced, because the erase below destroys the front element.
    const Step step = steps.front();
    steps.erase(steps.begin());
    // The wait for the next window is set up before this step runs. With steps A, B, C the first
    // wait takes A and hands B, C on; an empty list ends the chain.
    InTurn(steps);
    step(modal);
  });
}

// Checks the no-firmware box's text and its details (the start of them), and presses Open (or
// Cancel).
Step Box(const std::string& text, bool open, const std::string& details = std::string()) {
  return [text, open, details](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->objectName(), QStringLiteral("NoFirmwareBox"));
    EXPECT_EQ(box->text().toStdString(), text);
    EXPECT_EQ(box->detailedText().toStdString().substr(0, details.size()), details);
    // Without expected details the box must have none at all; the comparison above would let any
    // through.
    EXPECT_EQ(box->detailedText().isEmpty(), details.empty());
    auto* button = box->findChild<QPushButton*>(QStringLiteral("OpenRelease"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(box->defaultButton(), button);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    (open ? button : box->button(QMessageBox::Cancel))->click();
  };
}

// Chooses path in the file dialog; an empty path cancels it.
Step Dialog(const QString& path) {
  return [path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    if (path.isEmpty()) {
      dialog->reject();
    } else {
      // As a user does: go to the file's folder, pick the file.
      dialog->setDirectory(QFileInfo(path).absolutePath());
      // The line edit goes by this name in Qt's own dialog; a native file dialog has no such
      // child. The plain file name is looked up in the folder set above.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QFileInfo(path).fileName());
      // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs
      // the file dialog's own checks through the cast.
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    }
  };
}

TEST_F(ReleaseChooserTest, CancelInTheBoxEndsWithoutARelease) {
  InTurn({Box(NoFirmwareText(), false)});
  EXPECT_EQ(AskForRelease(NoFirmwareText()), std::string());
}

TEST_F(ReleaseChooserTest, TheChosenFileIsCheckedAndTheBoxComesBackUntilItIsARelease) {
  // A dialog cancelled brings the box back; a file that is no release brings it back with the
  // reason; a release is the answer.
  const std::string not_a_release = bare_.toStdString() +
                                    " is not a ZAN 56K q3 flash release. Choose the release "
                                    "program you received.";
  const std::string why = bare_.toStdString() + " is not a release: it is too short";
  // Six windows in order: the cancelled dialog brings back the same text with no details, while
  // bare_ changes both text and details before release_ ends the loop.
  InTurn({Box(NoFirmwareText(), true), Dialog(QString()), Box(NoFirmwareText(), true),
          Dialog(bare_), Box(not_a_release, true, why), Dialog(release_)});
  EXPECT_EQ(AskForRelease(NoFirmwareText()), release_.toStdString());
}

TEST_F(ReleaseChooserTest, CancelAfterAFileThatIsNoRelease) {
  const std::string not_a_release = bare_.toStdString() +
                                    " is not a ZAN 56K q3 flash release. Choose the release "
                                    "program you received.";
  const std::string why = bare_.toStdString() + " is not a release: it is too short";
  // The rejected path must not become the answer: Cancel gives an empty string here too.
  InTurn({Box(NoFirmwareText(), true), Dialog(bare_), Box(not_a_release, false, why)});
  EXPECT_EQ(AskForRelease(NoFirmwareText()), std::string());
}

// A firmware image picked by mistake is named for what it is, in plain words; the reason in the
// release checker's terms stays behind Details.
TEST_F(ReleaseChooserTest, AnIntelHexImageIsToldInPlainWords) {
  const QString hex = dir_.filePath(QStringLiteral("ZANQ3.HEX"));
  QByteArray text;
  for (int i = 0; i < 300; ++i) {
    // A valid record: 16 data bytes whose sum is 120, plus the length byte 16, make 136 (0x88),
    // and 0x100 - 0x88 gives the checksum 0x78.
    text += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
  }
  text += ":00000001FF\r\n";
  Write(hex, text);
  const QString almost = dir_.filePath(QStringLiteral("notes.txt"));
  // One good record followed by plain text is not enough to be called Intel HEX.
  Write(almost, ":10000000000102030405060708090A0B0C0D0E0F78\r\nthis is a note\r\n");
  const struct {
    QString path;
    std::string problem;
  } cases[] = {
      {hex, hex.toStdString() +
                " is not a ZAN 56K q3 flash release. It looks like a firmware image (Intel HEX). "
                "Choose the release program you received."},
      {almost, almost.toStdString() +
                   " is not a ZAN 56K q3 flash release. Choose the release program you received."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const ReleaseChoice choice = ChooseRelease({c.path}, release_.toStdString());
    EXPECT_EQ(choice.problem, c.problem);
    // rfind with position 0 looks at the start alone, so a result of 0 means that details begins
    // with this text.
    EXPECT_EQ(choice.details.rfind(c.path.toStdString() + " is not a release: ", 0), 0u)
        << choice.details;
    EXPECT_EQ(choice.problem.find("bytes"), std::string::npos);
  }
}

}  // namespace
}  // namespace zan
