// The window program's parts together, offscreen: the engine drawing into Form1 while it scans a
// simulated modem, and a flash run started with the window's own FLASH! button.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/run_log.h"
#include "payload/command_line.h"
#include "tests/e2e/support/in_process_fixture.h"
#include "window/flash1.h"

namespace zan::test {
namespace {

class WindowRunTest : public InProcessFixture {
 protected:
  template <typename T>
  T* Control(Form1& form1, const char* name) {
    T* control = form1.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
};

TEST_F(WindowRunTest, ScanFillsTheRowsAndFlashRunsFromTheButton) {
  StartSim(2);
  Engine engine;
  engine.Player().SetEnabled(false);
  Form1 form1(engine.Model(), &engine);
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
