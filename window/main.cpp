// zanflash: the window program.
#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/interrupt.h"
#include "engine/run_log.h"
#include "payload/command_line.h"
#include "payload/own_texts.h"
#include "payload/release_contents.h"
#include "platform/clock.h"
#include "platform/option_table.h"
#include "platform/places.h"
#include "platform/port_discovery.h"
#include "window/application.h"
#include "window/flash1.h"
#include "window/release_chooser.h"
#include "window/window_run.h"
#include "zan_version.h"

namespace {

enum OptionId { kHelp, kVersion };

constexpr zan::platform::OptionRow kOptions[] = {
    {kHelp, 'h', "help", nullptr, "this text"},
    {kVersion, 'V', "version", nullptr, "the version; on a release, also what it carries"},
};

constexpr char kUsageHead[] =
    "Usage: zanflash [/ud] [RELEASE]\n"
    "\n"
    "The flash utility's window: probes COM1 to COM4 for ZAN 56K q3 modems, flashes the\n"
    "firmware of the release into the modem whose box is ticked when FLASH! is pressed, and\n"
    "writes every step to the event log.\n"
    "\n"
    "  /ud, /UD       debug mode: the configuration is dumped into the event log first\n"
    "  RELEASE        read the configuration and the firmware from RELEASE (a release made\n"
    "                 with zanpack build) instead of this program's own file\n";

constexpr char kUsageTail[] =
    "\n"
    "At the end of each flash run the window shows its verdict, and the same closing line as\n"
    "zanflash-cli's goes to stderr; the exit status is that of the last flash run, by\n"
    "zanflash-cli's table (0 flashed, 1 failed or ended during the run, 3 incompatible,\n"
    "5 nothing to do; 0 when no flash run was made).\n"
    "\n"
    "A program file that carries no firmware, started without RELEASE, asks for a release\n"
    "file first. COM1 to COM4 are chosen as for zanflash-cli (ZANFLASH_COM1 to ZANFLASH_COM4,\n"
    "else the machine's serial devices); the temporary firmware files go to a private folder\n"
    "of yours (ZANFLASH_DRIVE_C to choose another).\n"
    "\n"
    "Exit status: that of the last flash run, by zanflash-cli's table: 0 flashed, or no flash\n"
    "run was made (also --help and --version); 1 a flash run that ended otherwise; 3 an\n"
    "incompatible modem; 4 no release given or chosen, or a file that is not a release; 5\n"
    "nothing to do: the modem needs no update.\n";

std::string Usage() {
  return kUsageHead + zan::platform::OptionTable(kOptions).Help() + kUsageTail;
}

// Writes "exit <seconds>" (CLOCK_MONOTONIC) to stderr: bench/app/exit_time.py measures from
// there how long the program takes to end.
void NoteTime() {
  const zan::platform::MonotonicTime now = zan::platform::MonotonicNow();
  std::fprintf(stderr, "exit %lld.%09ld\n", now.seconds, now.nanoseconds);
  std::fflush(stderr);
}

// Notes the time and chooses Exit (or presses Quit).
void NoteTimeAndLeave(zan::Form1& form1, bool quit) {
  NoteTime();
  if (quit) {
    form1.Button1Click();
  } else {
    form1.File1Click();
  }
}

// Chooses Exit during a flash run and answers the window's question with Yes, as a user who
// means it would; the time is noted at the answer.
void ExitDuringTheRun(zan::Form1& form1) {
  QTimer::singleShot(0, &form1, [&form1]() {
    auto* question = form1.findChild<QMessageBox*>(QStringLiteral("ExitQuestion"));
    if (question != nullptr) {
      NoteTime();
      question->button(QMessageBox::Yes)->click();
    }
  });
  form1.File1Click();
}

// Runs what once, ms milliseconds from now, unless form1 is gone by then.
void After(int ms, zan::Form1& form1, std::function<void()> what) {
  auto* timer = new QTimer(&form1);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, &form1, [timer, what = std::move(what)]() {
    timer->deleteLater();
    what();
  });
  timer->start(ms);
}

// Saves what the screen shows of the window, with the window manager's frame and any box open on
// it, to path.
void SaveScreenPicture(zan::Form1& form1, const QString& path) {
  QRect area = form1.frameGeometry();
  if (QWidget* box = QApplication::activeModalWidget()) {
    area = area.united(box->frameGeometry());
  }
  area.adjust(-8, -8, 8, 8);
  QScreen* screen = form1.screen() != nullptr ? form1.screen() : QGuiApplication::primaryScreen();
  if (screen != nullptr && !path.isEmpty()) {
    area = area.intersected(screen->geometry());
    screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path, "PNG");
  }
}

// A dark palette, as a desktop's dark theme gives it (ZANFLASH_PALETTE=dark, for the pictures).
void UseDarkPalette(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette dark;
  const QColor window(0x2d, 0x2d, 0x30);
  const QColor text(0xe6, 0xe6, 0xe6);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, QColor(0x3c, 0x3c, 0x40));
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::ToolTipBase, window);
    dark.setColor(group, QPalette::ToolTipText, text);
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, QColor(0x8c, 0x8c, 0x8c));
  }
  QApplication::setPalette(dark);
}

// ZANFLASH_AUTOMATE runs the window without a user, to record it or to time it:
//   flash       presses FLASH! as soon as the scan offers a modem and closes the window a
//               moment after the flash run has ended (the picture of a whole run);
//   flash-shot  presses FLASH!, saves the window's picture to ZANFLASH_SCREENSHOT once the
//               gauge is past half way, and closes the window (the README's picture);
//   exit, quit  chooses Exit or presses Quit once the scan is over;
//   flash-exit  chooses Exit a second into the upload and answers the window's question Yes;
//   flash-verdict  presses FLASH!, saves what the screen shows of the window (its frame and any
//               box on it) to ZANFLASH_SCREENSHOT a moment after the run has ended, answers the
//               box, if one came, and closes the window.
void Automate(const QString& how, zan::Engine& engine, zan::Form1& form1) {
  const bool flash = how.startsWith(QLatin1String("flash"));
  const auto leave = [how, &form1]() {
    After(100, form1, [how, &form1]() { NoteTimeAndLeave(form1, how == QLatin1String("quit")); });
  };
  QObject::connect(&engine, &zan::Engine::ScanFinished, &form1, [=, &engine, &form1]() {
    if (flash && engine.Model().FlashEnabled()) {
      form1.Button2Click();
    } else if (!flash) {
      leave();
    }
  });
  QObject::connect(&engine, &zan::Engine::RunEnded, &form1, [=, &engine, &form1]() {
    if (how == QLatin1String("flash-verdict") && engine.Outcome().flash_started) {
      After(700, form1, [&form1]() {
        SaveScreenPicture(form1, qEnvironmentVariable("ZANFLASH_SCREENSHOT"));
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          box->button(QMessageBox::Ok)->click();
        }
        After(300, form1, [&form1]() { form1.CloseMainWindow(); });
      });
    } else if (how == QLatin1String("flash") && engine.Outcome().flash_started) {
      QTimer::singleShot(1000, &form1, SLOT(close()));
    } else if (!flash) {
      leave();
    }
  });
  QObject::connect(&engine, &zan::Engine::UploadStarted, &form1, [=, &form1](int image) {
    if (how == QLatin1String("flash-exit") && image == 2) {
      After(1000, form1, [&form1]() { ExitDuringTheRun(form1); });
    }
  });
  if (how == QLatin1String("flash-shot")) {
    const QString path = qEnvironmentVariable("ZANFLASH_SCREENSHOT");
    auto shot_taken = std::make_shared<bool>(false);
    QObject::connect(&engine.Model(), &zan::ControlsModel::gaugeChanged, &form1,
                     [path, shot_taken, &engine, &form1]() {
                       const auto& model = engine.Model();
                       if (*shot_taken || model.GaugeMax() <= 0 ||
                           model.GaugeProgress() * 2 < model.GaugeMax()) {
                         return;
                       }
                       *shot_taken = true;
                       if (!path.isEmpty()) {
                         form1.SaveScreenshot(path);
                       }
                       // The program's own end: the window does not ask, as it would for Exit.
                       form1.CloseMainWindow();
                     });
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The command line as it was given, before the toolkit takes its own options out of it.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // Only --help and --version are the program's own options: /ud, RELEASE and the toolkit's
  // options (-platform, -style, ...) go on as they are.
  const zan::platform::ParsedArguments parsed =
      zan::platform::OptionTable(kOptions).Parse(arguments, zan::platform::Operands::kWithOthers);
  if (parsed.Has(kHelp)) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (parsed.Has(kVersion)) {
    std::fputs(zan::VersionText(std::string("zanflash ") + zan::kZanVersion,
                                zan::platform::OwnExecutablePath(argv[0]))
                   .c_str(),
               stdout);
    return 0;
  }
  const std::string program = zan::platform::OwnExecutablePath(argv[0]);

  QApplication app(argc, argv);
  zan::SetUpApplication(app);
  if (qEnvironmentVariable("ZANFLASH_PALETTE") == QLatin1String("dark")) {
    UseDarkPalette(app);
  }
  zan::ReleaseChoice release = zan::ChooseRelease(QApplication::arguments().mid(1), program);
  if (release.path.empty()) {
    release.path = zan::AskForRelease(release.problem, release.details);
    if (release.path.empty()) {
      return 4;  // cancelled: as for a file that is not a release, nothing was started
    }
  }
  zan::platform::ComMap com_map;
  com_map.SetDiscovery(zan::platform::SerialDiscovery());

  zan::Engine engine(std::move(com_map));
  engine.SetCommandLine({release.path, arguments});
  engine.SetProgram("zanflash", zan::kZanVersion, false);
  const zan::InterruptHandling interrupt_handling(engine, "zanflash");
  zan::Form1 form1(engine.Model(), &engine, &engine.ComMapping());
  form1.SetReleasePath(release.path);
  engine.SetFrontEnd(&form1);
  zan::RunLog run_log(engine, "zanflash");
  run_log.WriteAtTheEndOfEachFlashRun();
  // Not modal: the run is over, and nothing waits for the user's answer.
  QObject::connect(&run_log, &zan::RunLog::writeFailed, &form1, [&form1](const QString& reason) {
    auto* box = new QMessageBox(
        QMessageBox::Warning, QString::fromLatin1(zan::kApplicationTitle),
        QString::fromStdString(zan::Say(zan::OwnText::kNoRunLog, {reason.toStdString()})),
        QMessageBox::Ok, &form1);
    box->setObjectName(QStringLiteral("RunLogError"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  });
  // The automation sees the end of a run before the window tells it (and opens its boxes).
  const QString automate = qEnvironmentVariable("ZANFLASH_AUTOMATE");
  if (!automate.isEmpty()) {
    Automate(automate, engine, form1);
  }
  zan::WindowRun window_run(engine, form1, &run_log);
  form1.show();
  const int status = QApplication::exec();
  // The status of the last flash run, as zanflash-cli's table has it.
  return status != 0 ? status : window_run.ExitStatus();
}
