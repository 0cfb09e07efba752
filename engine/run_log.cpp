#include "engine/run_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/event_json.h"
#include "engine/run_outcome.h"
#include "payload/catalogue.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/terminal_text.h"
#include "platform/places.h"
#include "zan_version.h"

namespace zan {

namespace {

QString Stamp(const QDateTime& time) {
  return time.toString(Qt::ISODateWithMs);
}

// A log line as the file holds it: UTF-8, with the modem's control bytes written out.
std::string Printable(const std::string& win1252) {
  return EscapeControlBytes(Win1252ToUtf8(win1252));
}

// The bench this run belongs to, as the supervisor names it ("20261218-223500-123-bench4242"),
// or "" for a run of its own or a name of another form.
QString BenchOfThisRun() {
  static const QRegularExpression kForm(QStringLiteral("^[0-9]{8}-[0-9]{6}-[0-9]{3}-bench[0-9]+$"));
  const QString bench = qEnvironmentVariable(kBenchRunVariable);
  return kForm.match(bench).hasMatch() ? bench : QString();
}

// How many runs the folder keeps: kRunLogsKept, or a smaller or larger count set in the
// environment.
int RunsKept() {
  bool ok = false;
  const int kept = qEnvironmentVariableIntValue(kRunLogsKeptVariable, &ok);
  return ok && kept > 0 ? kept : RunLog::kRunLogsKept;
}

// The run a log belongs to: the logs of one bench's devices ("run-STAMP-benchPID-PID.log") are
// one run, any other log is a run of its own.
QString RunOf(const QString& name) {
  return name.contains(QStringLiteral("-bench")) ? name.left(name.lastIndexOf(u'-')) : name;
}

// What identified the modem and what was sent to it, from the run's events.
std::string Identification(const std::vector<RunEvent>& events) {
  std::string text = "\nidentified:\n";
  const RunOutcome outcome = DeriveOutcome(events);
  for (const RunEvent& event : events) {
    if (const auto* port = std::get_if<PortEvent>(&event.body);
        port != nullptr && port->product && (outcome.row == 0 || event.row == outcome.row)) {
      text += "  COM" + std::to_string(event.row) + " ATI3:  " + Printable(*port->product) + "\n";
    } else if (const auto* country = std::get_if<CountryEvent>(&event.body)) {
      text += "  ATY14: " +
              (country->code ? *country->code + " " + Printable(country->name)
                             : std::string("no answer")) +
              (country->fits ? "" : " (none of the release's countries)") + "\n";
    }
  }
  for (const ImageEvent& image : outcome.images) {
    const std::string kind = KindName(image.kind);
    if (image.model) {
      text += "  " + kind + " image ATI0: " + Printable(*image.model) + "\n";
    }
    if (image.uploaded && image.sha256) {
      text += "  " + kind + " image sent: " + std::to_string(image.sent) + " of " +
              std::to_string(image.bytes) + " bytes, SHA-256 " + *image.sha256 + "\n";
    }
  }
  return text;
}

}  // namespace

void PruneRunLogs(const std::string& folder, int runs_kept) {
  QDir dir(QString::fromStdString(folder));
  const QStringList names =
      dir.entryList({QStringLiteral("run-*.log")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
  // Names sort by the time their run began; the newest come last.
  QSet<QString> runs;
  for (auto name = names.crbegin(); name != names.crend(); ++name) {
    const QString run = RunOf(*name);
    if (!runs.contains(run)) {
      if (runs.size() == runs_kept) {
        dir.remove(*name);
        continue;
      }
      runs.insert(run);
    }
  }
}

std::string RunLogFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::string(state) + "/zanflash";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/state/zanflash";
}

RunLog::RunLog(Engine& engine, std::string program, std::string file)
    : engine_(engine), program_(std::move(program)), file_(std::move(file)) {
  ControlsModel& model = engine_.Model();
  connect(&model, &ControlsModel::logLineAdded, this, &RunLog::OnLogLine);
  // Start Over begins a new run: its log starts afresh.
  connect(&model, &ControlsModel::logCleared, this, [this] {
    lines_.clear();
    written_for_this_run_ = false;
    flash_pressed_ = QDateTime();
  });
}

void RunLog::OnLogLine(int index) {
  const auto& lines = engine_.Model().LogLines();
  if (index >= 0 && static_cast<std::size_t>(index) < lines.size()) {
    lines_.emplace_back(QDateTime::currentDateTimeUtc(), lines[static_cast<std::size_t>(index)]);
  }
}

void RunLog::WriteAtTheEndOfEachFlashRun() {
  // Every flash run begins with FLASH!.
  connect(&engine_, &Engine::FlashStarted, this,
          [this] { flash_pressed_ = QDateTime::currentDateTimeUtc(); });
  connect(&engine_, &Engine::RunEnded, this, &RunLog::OnRunEnded);
}

void RunLog::OnRunEnded() {
  // Only a flash run of this scan is logged: the outcome of an earlier one stays in the engine
  // until the next FLASH!.
  if (!flash_pressed_.isValid() || written_for_this_run_) {
    return;
  }
  // The verdict joins the run's events, so that the log's objects end with it as a stream does.
  Write(ClosingVerdict(engine_.Recorder().AddVerdict(engine_.FlashSeconds())));
  flash_pressed_ = QDateTime();
}

std::string RunLog::Text(const Verdict& verdict) const {
  std::string text = program_ + " " + kZanVersion + " run log\n";
  text += "written:  " + Stamp(QDateTime::currentDateTimeUtc()).toStdString() + "\n";
  text +=
      "release:  " + QFileInfo(QString::fromStdString(ExeName)).absoluteFilePath().toStdString() +
      "\n";
  text += "product:  " + Printable(Published.ATI3Response) + "\n";
  DumpConfig([&text](const std::string& line) { text += "  " + Printable(line) + "\n"; });
  const FlashRecord& outcome = engine_.Outcome();
  for (std::size_t image = 1; image <= 2; ++image) {
    if (outcome.image[image].uploaded) {
      text += std::string(image == 1 ? "boot" : "main") +
              " image uploaded: " + std::to_string(outcome.image[image].bytes) +
              " bytes of Intel HEX\n";
    }
  }
  const int port = engine_.State().SelectedPort;
  text += "port:     " + (port != 0 ? PortAndDevice(port) : std::string("none selected")) + "\n";
  for (int n = 1; n <= 4; ++n) {
    const platform::ComAssignment com = platform::ComAssignmentOf(n);
    text += "  COM" + std::to_string(n) + " " + (com.device.empty() ? "-" : com.device) + " (" +
            platform::ComSourceName(com.source) + ")\n";
  }
  text += "\nevent log:\n";
  for (const auto& [time, line] : lines_) {
    text += Stamp(time).toStdString() + "  " + Printable(line) + "\n";
  }
  text += Identification(engine_.Recorder().Events());
  // The run's events, for the tools of support: each line up to the blank one is one object.
  text += "\nevents (JSON Lines):\n";
  for (const RunEvent& event : engine_.Recorder().Events()) {
    text += EncodeEvent(event) + "\n";
  }
  text += "\nverdict:  " + verdict.text + "\n";
  text += "exit status: " + std::to_string(verdict.exit_status) + "\n";
  return text;
}

std::string RunLog::Write(const Verdict& verdict, std::string* error) {
  written_for_this_run_ = true;
  QString path = QString::fromStdString(file_);
  QString folder;
  if (path.isEmpty()) {
    folder = QString::fromStdString(RunLogFolder());
    if (!QDir().mkpath(folder)) {
      if (error != nullptr) {
        *error = "cannot create the folder " + folder.toStdString();
      }
      return std::string();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A bench's runs carry the bench's name, so that they are kept or go together.
    const QString bench = BenchOfThisRun();
    path = folder + QStringLiteral("/run-") +
           (bench.isEmpty() ? now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) : bench) +
           QStringLiteral("-") + QString::number(QCoreApplication::applicationPid()) +
           QStringLiteral(".log");
  }
  QSaveFile file(path);
  const std::string text = Text(verdict);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    if (error != nullptr) {
      *error = "cannot write " + path.toStdString() + ": " + file.errorString().toStdString();
    }
    return std::string();
  }
  if (!folder.isEmpty()) {
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    PruneRunLogs(folder.toStdString(), RunsKept());
  }
  return path.toStdString();
}

}  // namespace zan
