#include "engine/run_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "engine/engine.h"
#include "engine/event_json.h"
#include "engine/probe_reason_text.h"
#include "engine/run_outcome.h"
#include "payload/catalogue.h"
#include "payload/command_line.h"
#include "payload/config.h"
#include "payload/dump.h"
#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "payload/terminal_text.h"
#include "platform/file.h"
#include "platform/own_file.h"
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

// Whether `name` is one of the names Write gives a run log: "run-YYYYMMDD-HHMMSS-mmm-PID.log",
// or for a run of a bench "run-YYYYMMDD-HHMMSS-mmm-benchPID-PID.log".
bool IsRunLogName(const std::string& name) {
  static const QRegularExpression kForm(
      QStringLiteral("^run-[0-9]{8}-[0-9]{6}-[0-9]{3}-(bench[0-9]+-)?[0-9]+\\.log$"));
  return kForm.match(QString::fromStdString(name)).hasMatch();
}

// The run a log belongs to: the logs of one bench's devices ("run-STAMP-benchPID-PID.log") are
// one run, any other log is a run of its own.
std::string RunOf(const std::string& name) {
  return name.find("-bench") != std::string::npos ? name.substr(0, name.rfind('-')) : name;
}

// Keeps the logs of the newest `runs_kept` runs of the folder opened as dir_fd (their names
// sort by the time their run began). Only regular files under the names Write gives are ever
// removed.
void PruneAt(int dir_fd, int runs_kept) {
  const int listing_fd = ::dup(dir_fd);
  DIR* dir = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (dir == nullptr) {
    if (listing_fd >= 0) {
      ::close(listing_fd);
    }
    return;
  }
  ::rewinddir(dir);  // the descriptor shares its position with dir_fd
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (IsRunLogName(entry->d_name) &&
        ::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  std::set<std::string> runs;
  for (auto name = names.crbegin(); name != names.crend(); ++name) {
    const std::string run = RunOf(*name);
    if (runs.count(run) == 0) {
      if (static_cast<int>(runs.size()) == runs_kept) {
        ::unlinkat(dir_fd, name->c_str(), 0);
        continue;
      }
      runs.insert(run);
    }
  }
}

// Whether the folder, or the nearest of its parents that exists, is the user's own.
bool OwnedByUser(std::string path) {
  while (!path.empty()) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      return st.st_uid == ::geteuid();
    }
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
  }
  return false;
}

// The release as the user knows it: a descriptor's name (/proc/self/fd/N, which the bench hands
// its runs) is followed to the file it stands for.
std::string ReleasePath(const std::string& exe_name) {
  const QString absolute = QFileInfo(QString::fromStdString(exe_name)).absoluteFilePath();
  if (absolute.startsWith(QStringLiteral("/proc/self/fd/"))) {
    // A run of a bench: the supervisor names the file it took the release from.
    const QString named = qEnvironmentVariable("ZANFLASH_BENCH_RELEASE");
    if (named.startsWith(u'/')) {
      return named.toStdString();
    }
    const QString target = QFileInfo(absolute).symLinkTarget();
    if (!target.isEmpty()) {
      return target.toStdString();
    }
  }
  return absolute.toStdString();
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

// A heading of the log's head and the blanks that line its values up, as wide as the widest
// heading of the language needs.
std::string Field(OwnText heading) {
  std::size_t width = 0;
  for (const OwnText each : {OwnText::kLogWritten, OwnText::kLogRelease, OwnText::kLogProduct,
                             OwnText::kLogPort, OwnText::kLogVerdict}) {
    width = std::max(width, ScreenWidth(Say(each)));
  }
  const std::string text = Say(heading);
  return text + std::string(width + 2 - ScreenWidth(text), ' ');
}

// What identified the modem and what was sent to it, from the run's events.
std::string Identification(const std::vector<RunEvent>& events) {
  std::string text = "\n" + Say(OwnText::kLogIdentified) + "\n";
  const RunOutcome outcome = DeriveOutcome(events);
  for (const RunEvent& event : events) {
    if (const auto* port = std::get_if<PortEvent>(&event.body);
        port != nullptr && port->product && (outcome.row == 0 || event.row == outcome.row)) {
      text += "  COM" + std::to_string(event.row) + " ATI3:  " + Printable(*port->product) + "\n";
    } else if (const auto* country = std::get_if<CountryEvent>(&event.body)) {
      text += "  ATY14: " +
              (country->code ? *country->code + " " + Printable(country->name)
                             : Say(OwnText::kLogNoAnswer)) +
              (country->fits ? "" : Say(OwnText::kLogNoReleaseCountry)) + "\n";
    }
  }
  for (const ImageEvent& image : outcome.images) {
    const std::string kind =
        Say(image.kind == ImageKind::kBoot ? OwnText::kImageBoot : OwnText::kImageMain);
    if (image.model) {
      text += "  " + Say(OwnText::kLogImageAti0, {kind, Printable(*image.model)}) + "\n";
    }
    if (image.uploaded && image.sha256) {
      text += "  " +
              Say(OwnText::kLogImageSent,
                  {kind, std::to_string(image.sent), std::to_string(image.bytes), *image.sha256}) +
              "\n";
    }
  }
  return text;
}

}  // namespace

void PruneRunLogs(const std::string& folder, int runs_kept) {
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd >= 0) {
    PruneAt(dir_fd, runs_kept);
    ::close(dir_fd);
  }
}

std::string RunLogFolder() {
  // A folder under another user's home (a root run that inherited HOME or XDG_STATE_HOME) is
  // never used: the user's own home from the password database takes its place.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/' && OwnedByUser(state)) {
    return std::string(state) + "/zanflash";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/' && OwnedByUser(home)) {
    return std::string(home) + "/.local/state/zanflash";
  }
  const passwd* user = ::getpwuid(::geteuid());
  if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/' &&
      OwnedByUser(user->pw_dir)) {
    return std::string(user->pw_dir) + "/.local/state/zanflash";
  }
  return std::string();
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
  std::string error;
  if (Write(ClosingVerdict(engine_.Recorder().AddVerdict(engine_.FlashSeconds())), &error)
          .empty()) {
    std::fprintf(stderr, "%s: %s\n", program_.c_str(),
                 Say(OwnText::kNoRunLog, {EscapeControlBytes(error)}).c_str());
    emit writeFailed(QString::fromStdString(error));
  }
  flash_pressed_ = QDateTime();
}

std::string RunLog::Text(const Verdict& verdict) const {
  std::string text = Say(OwnText::kLogTitle, {program_, kZanVersion}) + "\n";
  text += Field(OwnText::kLogWritten) + Stamp(QDateTime::currentDateTimeUtc()).toStdString() + "\n";
  text += Field(OwnText::kLogRelease) + ReleasePath(engine_.Config().ExeName) + "\n";
  text += Field(OwnText::kLogProduct) + Printable(engine_.Config().Published.ATI3Response) + "\n";
  DumpConfig(engine_.Config().TrailerConfig,
             [&text](const std::string& line) { text += "  " + Printable(line) + "\n"; });
  const FlashRecord& outcome = engine_.Outcome();
  for (std::size_t image = 1; image <= 2; ++image) {
    if (outcome.image[image].uploaded) {
      text += Say(OwnText::kLogImageUploaded,
                  {Say(image == 1 ? OwnText::kImageBoot : OwnText::kImageMain),
                   std::to_string(outcome.image[image].bytes)}) +
              "\n";
    }
  }
  const int port = engine_.State().SelectedPort;
  text += Field(OwnText::kLogPort) +
          (port != 0 ? PortAndDevice(port, engine_.ComMapping().DevicePath(port))
                     : Say(OwnText::kLogNoneSelected)) +
          "\n";
  for (int n = 1; n <= 4; ++n) {
    const platform::ComAssignment com = engine_.ComMapping().AssignmentOf(n);
    text += "  COM" + std::to_string(n) + " " + (com.device.empty() ? "-" : com.device) + " (" +
            ComSourceWord(com.source) + ")\n";
  }
  text += "\n" + Say(OwnText::kLogEventLog) + "\n";
  for (const auto& [time, line] : lines_) {
    text += Stamp(time).toStdString() + "  " + Printable(line) + "\n";
  }
  text += Identification(engine_.Recorder().Events());
  // The run's events, for the tools of support: each line up to the blank one is one object.
  text += "\n" + Say(OwnText::kLogEvents) + "\n";
  for (const RunEvent& event : engine_.Recorder().Events()) {
    text += EncodeEvent(event) + "\n";
  }
  text += "\n" + Field(OwnText::kLogVerdict) + verdict.text + "\n";
  text += Say(OwnText::kLogExitStatus, {std::to_string(verdict.exit_status)}) + "\n";
  return text;
}

std::string RunLog::Write(const Verdict& verdict, std::string* error) {
  written_for_this_run_ = true;
  const std::string text = Text(verdict);
  std::string path = file_;
  try {
    if (!path.empty()) {
      // The file the user named: only a regular file, and never the release, is replaced.
      platform::ReplaceOwnFile(path, text, 0644, engine_.Config().ExeName);
      return path;
    }
    const std::string folder = RunLogFolder();
    if (folder.empty()) {
      throw platform::FileError(platform::FileAction::kRunLogFolder, folder, EPERM,
                                platform::FileReason::kNone);
    }
    bool created = false;
    const int dir_fd = platform::OpenOwnFolder(folder, &created);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A bench's runs carry the bench's name, so that they are kept or go together.
    const QString bench = BenchOfThisRun();
    const std::string name =
        "run-" +
        (bench.isEmpty() ? now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) : bench)
            .toStdString() +
        "-" + std::to_string(QCoreApplication::applicationPid()) + ".log";
    try {
      platform::ReplaceOwnFileAt(dir_fd, folder, name, text, 0600);
    } catch (...) {
      ::close(dir_fd);
      throw;
    }
    PruneAt(dir_fd, RunsKept());
    ::close(dir_fd);
    return folder + "/" + name;
  } catch (const platform::FileError& failure) {
    if (error != nullptr) {
      *error = FileErrorText(failure);
    }
  }
  return std::string();
}

}  // namespace zan
