// The window program's parts together, offscreen: the engine drawing into Form1 while it scans a
// simulated modem, and a flash run started with the window's own FLASH! button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/run_log.h"
#include "payload/command_line.h"
#include "payload/own_texts.h"
#include "tests/e2e/support/in_process_fixture.h"
#include "window/flash1.h"
#include "window/qt_translations.h"
#include "window/verdict_strip.h"
#include "window/window_run.h"

namespace zan::test {
namespace {

class WindowRunTest : public InProcessFixture {
 protected:
  // Presses FLASH! with the mouse once the scan offers the modem.
  static bool FlashOnceOffered(Form1& form1) {
    auto* flash = form1.findChild<QPushButton*>(QStringLiteral("Button2"));
    if (!RunUntil([flash] { return flash->isEnabled(); }, 30000)) {
      return false;
    }
    QTest::mouseClick(flash, Qt::LeftButton);
    return true;
  }

  template <typename T>
  T* Control(Form1& form1, const char* name) {
    T* control = form1.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
};

TEST_F(WindowRunTest, ScanFillsTheRowsAndFlashRunsFromTheButton) {
  StartSim(2);
  Engine engine{platform::ComMap()};
  engine.SetCommandLine(command_line_);
  engine.Player().SetEnabled(false);
  Form1 form1(engine.Model(), &engine, &engine.ComMapping());
  engine.SetFrontEnd(&form1);
  RunLog run_log(engine, "zanflash");
  run_log.WriteAtTheEndOfEachFlashRun();
  std::array<int, 100> steps{};
  // When the country check (state 21) and the flash run ended, in ms from the FLASH! click.
  QElapsedTimer since_click;
  qint64 country_check_done = -1;
  qint64 run_done = -1;
  QObject::connect(&engine, &Engine::StepDone, [&](Step step) {
    const int state = StepNumber(step);
    ++steps[state];
    if (since_click.isValid() && state == 21 && country_check_done < 0) {
      country_check_done = since_click.elapsed();
    }
    if (since_click.isValid() && state == 99 && run_done < 0) {
      run_done = since_click.elapsed();
    }
  });
  form1.show();

  ASSERT_TRUE(RunUntil([&steps] { return steps[20] == 1; }, 20000));
  const std::array<const char*, 4> rows{"No modem found.", "ZAN 56K q3 modem found.",
                                        "No modem found.", "No modem found."};
  for (int n = 1; n <= 4; ++n) {
    const std::string edit = "Edit" + std::to_string(n);
    const std::string box = "CheckBox" + std::to_string(n);
    auto* line = Control<QLineEdit>(form1, edit.c_str());
    auto* check = Control<QCheckBox>(form1, box.c_str());
    ASSERT_TRUE(line != nullptr && check != nullptr);
    EXPECT_EQ(line->text().toStdString(), rows[static_cast<std::size_t>(n - 1)]) << n;
    EXPECT_EQ(check->isChecked(), n == 2) << n;
    EXPECT_EQ(check->isEnabled(), n == 2) << n;
    EXPECT_EQ(line->toolTip().toStdString(), ComPath(n) + (n != 2 ? ": no such device" : "")) << n;
  }
  auto* flash = Control<QPushButton>(form1, "Button2");
  auto* start_over = Control<QPushButton>(form1, "Button4");
  auto* memo = Control<QPlainTextEdit>(form1, "Memo1");
  ASSERT_TRUE(flash != nullptr && start_over != nullptr && memo != nullptr);
  EXPECT_TRUE(flash->isEnabled());
  EXPECT_TRUE(start_over->isEnabled());

  since_click.start();
  QTest::mouseClick(flash, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&steps] { return steps[99] == 1; }, 60000));
  EXPECT_FALSE(flash->isEnabled());
  EXPECT_TRUE(start_over->isEnabled());
  const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.back().toStdString(), "Complete.");
  EXPECT_TRUE(lines.contains(QStringLiteral("Flash file upload sent successfully.")));
  EXPECT_EQ(engine.Outcome().main_verdict, 1);
  // The flash run left its run log in the run-log folder, ending with the verdict.
  const std::string folder = StateHome() + "/zanflash";
  QDir logs(QString::fromStdString(folder));
  const QStringList names = logs.entryList({QStringLiteral("run-*.log")}, QDir::Files);
  ASSERT_EQ(names.size(), 1) << folder;
  const std::string log = ReadWholeFile(folder + "/" + names[0].toStdString());
  EXPECT_EQ(log.rfind("zanflash 1.56.32 run log\n", 0), 0u) << log;
  EXPECT_NE(log.find("Z  Flash file upload sent successfully.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nverdict:  COM2 (" + ComPath(2) + "): flashed main image "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\nexit status: 0\n"), std::string::npos) << log;
  // The run's time starts at FLASH!, as the terminal's does: it holds the country check (it
  // ended after the run log's figure was taken, which is at most the whole run).
  const std::size_t in = log.find(" in ", log.find("\nverdict:  "));
  ASSERT_NE(in, std::string::npos) << log;
  const double seconds = std::stod(log.substr(in + 4));
  ASSERT_GT(country_check_done, 0);
  EXPECT_GE(seconds * 1000.0 + 50.0, static_cast<double>(run_done - country_check_done) +
                                         static_cast<double>(country_check_done) / 2.0)
      << "the figure leaves out the country check of " << country_check_done << " ms";
  EXPECT_LE(seconds * 1000.0 - 50.0, static_cast<double>(run_done)) << log;
  StopSims();
  // Start Over with the modem gone: the scan ends in the final state too, with the flash run's
  // outcome still in the engine, and writes no run log of its own.
  QTest::mouseClick(start_over, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&steps] { return steps[99] == 2; }, 30000));
  EXPECT_EQ(logs.entryList({QStringLiteral("run-*.log")}, QDir::Files).size(), 1);
  EXPECT_EQ(SavedImages(2), std::vector<std::string>{Workshop::Get().ImageText(Image::kMain)});
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// What a window run writes to stderr, read back from a temporary file.
class ErrorLines {
 public:
  ErrorLines() : file_(std::tmpfile()) {}
  ~ErrorLines() { std::fclose(file_); }
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;
  std::FILE* File() const { return file_; }
  std::string Text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      text.append(buffer, got);
    }
    return text;
  }

 private:
  std::FILE* file_;
};

// The window as the program puts it together: the engine, Form1, the run log and the run's
// telling of its end.
struct WindowProgram {
  Engine engine{platform::ComMap()};
  Form1 form1{engine.Model(), &engine, &engine.ComMapping()};
  RunLog run_log{engine, "zanflash"};
  ErrorLines err;
  std::unique_ptr<WindowRun> run;
  bool ended = false;

  explicit WindowProgram(const CommandLine& command_line) {
    engine.SetCommandLine(command_line);
    engine.Player().SetEnabled(false);
    engine.SetFrontEnd(&form1);
    run_log.WriteAtTheEndOfEachFlashRun();
    run = std::make_unique<WindowRun>(engine, form1, &run_log, "zanflash", err.File());
    QObject::connect(&engine, &Engine::RunEnded, [this] { ended = true; });
  }
  ~WindowProgram() { run.reset(); }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;
};

// Runs check on the next message box that comes up, then presses its button `answer`.
// The watch ends with `owner`.
void OnNextBox(QObject* owner, std::function<void(QMessageBox*)> check,
               QMessageBox::StandardButton answer) {
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, [timer, check = std::move(check), answer]() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    timer->stop();
    timer->deleteLater();
    check(box);
    if (QAbstractButton* button = box->button(answer)) {
      button->click();
    } else {
      ADD_FAILURE() << "the box has no such button";
      box->close();
    }
  });
  timer->start(10);
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) {
    return std::string();
  }
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// A flash run that works and one the boot loader refuses: the strip shows the outcome until
// Start Over, stderr ends with the terminal's closing line, and the status follows the table.
TEST_F(WindowRunTest, TheStripStderrAndTheStatusTellTheEnd) {
  const struct {
    const char* name;
    std::vector<std::string> sim;
    VerdictStrip::Tone tone;
    const char* word;
    const char* says;
    int status;
  } cases[] = {
      {"flashed", {}, VerdictStrip::Tone::kGood, "Flashed", "flashed main image", 0},
      {"refused",
       {"--verdict", "rx-timeout"},
       VerdictStrip::Tone::kBad,
       "Failed",
       "No RX data timeout",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartSim(2, c.sim);
    WindowProgram window(command_line_);
    EXPECT_EQ(window.run->ExitStatus(), 0);  // no flash run yet
    window.form1.show();
    ASSERT_TRUE(FlashOnceOffered(window.form1));
    ASSERT_TRUE(RunUntil([&window] { return window.ended; }, 60000));
    VerdictStrip* strip = window.form1.Strip();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->CurrentTone(), c.tone);
    EXPECT_EQ(strip->Word().toStdString(), c.word);
    const std::string line = LastLine(window.err.Text());
    EXPECT_EQ(line, "zanflash: " + strip->Sentence().toStdString());
    EXPECT_EQ(line.rfind("zanflash: COM2 (" + ComPath(2) + "): ", 0), 0u) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_EQ(window.run->ExitStatus(), c.status);
    // The log is the Parts' own: "Complete." closes it either way.
    const QStringList log =
        window.form1.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split('\n');
    EXPECT_EQ(log.back().toStdString(), "Complete.");
    // Start Over takes the verdict away; the status stays that of the last flash run.
    QTest::mouseClick(window.form1.findChild<QPushButton*>(QStringLiteral("Button4")),
                      Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
    ASSERT_TRUE(RunUntil([&window] { return window.engine.State().SequencerState == 20; }, 30000));
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(window.run->ExitStatus(), c.status);
    StopSims();
  }
}

// The modem unplugged in the middle of the upload: one box says the flash failed, that the modem
// is left in its boot loader and what to do; its row no longer offers a modem.
TEST_F(WindowRunTest, AnUnplugDuringTheUploadSaysWhatToDo) {
  StartSim(2, {"--unplug-after", "20000"});
  WindowProgram window(command_line_);
  window.form1.show();
  ASSERT_TRUE(FlashOnceOffered(window.form1));
  bool boxed = false;
  OnNextBox(
      &window.form1,
      [&](QMessageBox* box) {
        boxed = true;
        EXPECT_EQ(box->objectName().toStdString(), "FlashFailedBox");
        EXPECT_EQ(box->text().toStdString(), "The flash of COM2 (" + ComPath(2) + ") failed.");
        EXPECT_NE(box->informativeText().toStdString().find("left in its boot loader"),
                  std::string::npos);
        EXPECT_NE(box->informativeText().toStdString().find("Plug the modem back in"),
                  std::string::npos);
        EXPECT_EQ(box->detailedText().toStdString().rfind("COM2 (", 0), 0u)
            << box->detailedText().toStdString();
      },
      QMessageBox::Ok);
  ASSERT_TRUE(RunUntil([&window] { return window.ended; }, 60000));
  ASSERT_TRUE(RunUntil([&boxed] { return boxed; }, 10000)) << window.err.Text();
  EXPECT_EQ(window.form1.Strip()->Word().toStdString(), "Failed");
  EXPECT_NE(window.form1.Strip()->Sentence().toStdString().find(
                "flash failed: the upload of the main image did not complete"),
            std::string::npos)
      << window.form1.Strip()->Sentence().toStdString();
  auto* edit = window.form1.findChild<QLineEdit*>(QStringLiteral("Edit2"));
  auto* box = window.form1.findChild<QCheckBox*>(QStringLiteral("CheckBox2"));
  EXPECT_EQ(edit->text().toStdString(), "No modem found.");
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(box->isEnabled());
  EXPECT_EQ(window.run->ExitStatus(), 1);
  EXPECT_EQ(LastLine(window.err.Text()),
            "zanflash: " + window.form1.Strip()->Sentence().toStdString());
}

// Yes to the exit question during the upload: the run log says "interrupted", stderr tells it,
// and the status is that of a failed run.
TEST_F(WindowRunTest, YesToTheExitQuestionEndsTheRunAsInterrupted) {
  StartSim(2, {"--baud", "115200"});
  WindowProgram window(command_line_);
  bool uploading = false;
  QObject::connect(&window.engine, &Engine::UploadStarted, [&uploading] { uploading = true; });
  window.form1.show();
  ASSERT_TRUE(FlashOnceOffered(window.form1));
  ASSERT_TRUE(RunUntil([&uploading] { return uploading; }, 30000));
  ASSERT_TRUE(RunUntil([&window] { return window.engine.Model().GaugeProgress() > 20000; }, 30000));
  bool asked = false;
  OnNextBox(
      &window.form1,
      [&asked](QMessageBox* box) {
        asked = true;
        EXPECT_EQ(box->objectName().toStdString(), "ExitQuestion");
      },
      QMessageBox::Yes);
  window.form1.File1Click();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(window.form1.isVisible());
  EXPECT_EQ(window.run->ExitStatus(), 1);
  EXPECT_EQ(window.form1.Strip()->Word().toStdString(), "Interrupted");
  const std::string line = LastLine(window.err.Text());
  EXPECT_EQ(line, "zanflash: COM2 (" + ComPath(2) +
                      "): interrupted: the program was ended during the flash run; the modem was "
                      "left in its boot loader: run the flash again to give it its code");
  const std::string folder = StateHome() + "/zanflash";
  const QStringList names =
      QDir(QString::fromStdString(folder)).entryList({QStringLiteral("run-*.log")}, QDir::Files);
  ASSERT_EQ(names.size(), 1) << folder;
  const std::string log = ReadWholeFile(folder + "/" + names[0].toStdString());
  EXPECT_NE(log.find("\nverdict:  COM2 (" + ComPath(2) + "): interrupted: "), std::string::npos)
      << log;
  EXPECT_NE(log.find("\nexit status: 1\n"), std::string::npos) << log;
  // Nothing more of the run happens: no box, no further step.
  const int state = window.engine.State().SequencerState;
  QTest::qWait(500);
  EXPECT_EQ(window.engine.State().SequencerState, state);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A German release, a modem unplugged during the upload: the question on Exit, the box on the
// lost port, the reasons beside the rows, the log's menu and Qt's own buttons are German.
TEST_F(WindowRunTest, AfterAGermanFailedRunTheWindowSpeaksGerman) {
  ReleaseSpec recipe;
  recipe.language = "de";
  recipe.main = Image::kBig;
  command_line_ = {Workshop::Get().Release(recipe), {}};
  StartSim(2, {"--baud", "115200", "--unplug-after", "30000"});
  WindowProgram window(command_line_);
  Engine& engine = window.engine;
  Form1& form1 = window.form1;
  std::array<int, 100> steps{};
  QObject::connect(&engine, &Engine::StepDone, [&](Step step) { ++steps[StepNumber(step)]; });
  // Each box the run shows is read and answered as a user would: No to the question, OK to
  // the error.
  std::vector<std::pair<std::string, QStringList>> boxes;
  std::vector<std::string> informative;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&boxes, &informative] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) {
      buttons << button->text();
    }
    boxes.emplace_back(box->objectName().toStdString() + ": " + box->text().toStdString(), buttons);
    informative.push_back(box->informativeText().toStdString());
    QAbstractButton* no = box->button(QMessageBox::No);
    (no != nullptr ? no : box->buttons().front())->click();
  });
  watch.start(50);
  bool asked = false;
  QObject::connect(&engine, &Engine::UploadStarted, &form1, [&form1, &asked](int) {
    QTimer::singleShot(300, &form1, [&form1, &asked] {
      asked = true;
      form1.File1Click();  // Exit during the upload: the window asks first
    });
  });
  form1.show();
  ASSERT_TRUE(RunUntil([&steps] { return steps[20] == 1; }, 20000));
  QTest::mouseClick(form1.findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&steps] { return steps[99] == 1; }, 60000));
  watch.stop();
  StopSims();
  ASSERT_TRUE(asked);

  const auto german = [](OwnText text, std::initializer_list<std::string> args = {}) {
    return SayIn(2, text, args);
  };
  ASSERT_GE(boxes.size(), 2u);
  ASSERT_EQ(informative.size(), boxes.size());
  EXPECT_EQ(boxes[0].first, "ExitQuestion: " + german(OwnText::kExitQuestion));
  // Qt's own buttons come from its German translation.
  EXPECT_EQ(boxes[0].second, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
  // The port went away during the upload: the failed-flash box says so in German, and what
  // to do next.
  EXPECT_EQ(boxes[1].first, "FlashFailedBox: " + german(OwnText::kWinFlashFailedText,
                                                        {"COM2 (" + ComPath(2) + ")"}));
  EXPECT_NE(informative[1].find(german(OwnText::kWinLeftInBootLoader)), std::string::npos)
      << informative[1];
  EXPECT_EQ(QtTranslationsLanguage(), 2);
  // The verdict strip, its word and sentence, and the same closing line on stderr.
  const VerdictStrip* strip = form1.Strip();
  EXPECT_EQ(strip->Word().toStdString(), german(OwnText::kWinFailed));
  const std::string failed = german(OwnText::kFlashError, {"", "", ""});  // "Flashen ..."
  EXPECT_NE(strip->Sentence().toStdString().find(failed), std::string::npos)
      << strip->Sentence().toStdString();
  EXPECT_EQ(LastLine(window.err.Text()), "zanflash: " + strip->Sentence().toStdString());
  ForgetReleaseLanguage();
  LoadQtTranslations(1);
}

}  // namespace
}  // namespace zan::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Also when ctest lists the tests: the window never needs a real display here.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
