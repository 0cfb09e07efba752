#include "supervisor/bench_supervisor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "engine/json_lines_sink.h"
#include "engine/run_log.h"
#include "engine/run_recorder.h"
#include "payload/catalogue.h"
#include "payload/file_error_text.h"
#include "payload/own_texts.h"
#include "payload/release.h"
#include "payload/terminal_text.h"
#include "payload/trailer.h"
#include "platform/child_process.h"
#include "platform/descriptors.h"
#include "platform/event_pipe.h"
#include "platform/file.h"
#include "platform/file_identity.h"
#include "platform/places.h"
#include "platform/port_discovery.h"
#include "platform/signal_watcher.h"
#include "platform/terminal.h"
#include "supervisor/bench_events.h"
#include "supervisor/bench_live.h"
#include "supervisor/bench_table.h"

namespace zan {

namespace {

constexpr int kExitUsage = 4;
constexpr int kExitNoModem = 2;
// How long a run may take to end after a stop signal was handed on to it (a run stopped with
// SIGSTOP never would): then it is killed.
constexpr int kStopGraceMs = 5000;

// Each run holds three of the bench's descriptors while it lives (the pipe of its events, its
// stderr and the one that tells of its end; its stdout goes to the null device); starting one
// takes a few more for a moment (the events pipe's other end among them), and Qt opens some of
// its own.
constexpr long kDescriptorsPerRun = 3;
constexpr long kDescriptorsSpare = 16;

// Raises the limit on open files as far as it goes; "" when a bench of `devices` fits in it,
// else why not and how many devices do fit.
std::string WhyTheBenchDoesNotFit(std::size_t devices) {
  const platform::DescriptorLimit limit = platform::RaiseDescriptorLimit();
  const long open = platform::OpenDescriptorCount();
  if (limit.soft <= 0 || open < 0) {
    return std::string();  // the limits cannot be read: let the runs try
  }
  const long needed = open + kDescriptorsSpare + kDescriptorsPerRun * static_cast<long>(devices);
  if (needed <= limit.soft) {
    return std::string();
  }
  const long fit = std::max(0L, (limit.soft - open - kDescriptorsSpare) / kDescriptorsPerRun);
  return Say(OwnText::kBenchTooMany,
             {std::to_string(devices), std::to_string(needed), std::to_string(limit.soft),
              std::to_string(limit.hard),
              Say(fit == 1 ? OwnText::kBenchDeviceFits : OwnText::kBenchDevicesFit,
                  {std::to_string(fit)})});
}

// One device under two names (a by-id link and its node), or one name twice.
bool SameFile(const std::string& a, const std::string& b) {
  return a == b || platform::SameExistingFile(a, b);
}

// stdout and stderr of the bench. On a terminal, stderr ends with a block of live lines that is
// redrawn in place, a few times a second at most and each time as one write; the lines written
// meanwhile go above it with the next frame. The block stays lower than the terminal, so that
// every line of it can be reached again and none is left behind in the scrollback.
class BenchDisplay {
 public:
  // The live frames, at most this many a second.
  static constexpr int kFrameMilliseconds = 250;

  // Quiet: no live lines, whatever stderr is. `devices` gives what the block shows.
  BenchDisplay(bool quiet, std::function<std::vector<LiveDevice>()> devices)
      : err_tty_(!quiet && platform::IsTerminal(stderr)),
        // Log lines to the same terminal go above the block, through the block's own writes.
        out_above_(err_tty_ && platform::SameTerminal(stdout, stderr)),
        devices_(std::move(devices)) {
    frames_.setSingleShot(true);
    QObject::connect(&frames_, &QTimer::timeout, [this] {
      if (pending_) {
        Frame();
      }
    });
  }

  bool Live() const { return err_tty_; }

  // Texts from the runs and their devices: no control byte reaches the terminal as it is.
  void Out(const std::string& line) {
    if (out_above_) {
      above_.push_back(EscapeControlBytes(line));
      Changed();
      return;
    }
    std::fputs((EscapeControlBytes(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  void Err(const std::string& line) {
    if (err_tty_) {
      above_.push_back(EscapeControlBytes(line));
      Changed();
      return;
    }
    std::fputs((EscapeControlBytes(line) + "\n").c_str(), stderr);
    std::fflush(stderr);
  }

  // What the block shows has changed: a frame now, or when the last one is old enough.
  void Changed() {
    if (!err_tty_) {
      return;
    }
    pending_ = true;
    if (!frames_.isActive()) {
      Frame();
    }
  }

  // The lines still waiting are written and the block goes.
  void EndLive() {
    if (!err_tty_) {
      return;
    }
    frames_.stop();
    std::string bytes = block_.Clear();
    for (const std::string& line : above_) {
      bytes += line + "\n";
    }
    above_.clear();
    platform::WriteToTerminal(stderr, bytes);
    err_tty_ = false;
    out_above_ = false;
  }

 private:
  void Frame() {
    const int rows = platform::TerminalRows(stderr);
    // The cursor's line below the block stays on the screen, and a line or two above it.
    const std::size_t height = rows > 4 ? static_cast<std::size_t>(rows) - 2 : 22;
    const std::string bytes =
        block_.Draw(above_, LiveLines(devices_(), height), platform::TerminalColumns(stderr));
    above_.clear();
    pending_ = false;
    platform::WriteToTerminal(stderr, bytes);
    frames_.start(kFrameMilliseconds);
  }

  bool err_tty_;
  bool out_above_;
  std::function<std::vector<LiveDevice>()> devices_;
  std::vector<std::string> above_;
  LiveBlock block_;
  QTimer frames_;
  bool pending_ = false;
};

// One device's run: its process, and the events it writes into a pipe of its own.
struct BenchChild {
  BenchChild(BenchDevice d, int language, const std::string& product)
      : device(std::move(d)), events(language, product) {}

  BenchDevice device;
  std::unique_ptr<QProcess> process;
  std::unique_ptr<platform::EventPipe> pipe;
  BenchRunEvents events;
  std::string err_buffer;
  QElapsedTimer clock;
  QElapsedTimer upload_clock;
  int upload_number = 0;     // the upload the live line and the quarters follow
  std::int64_t quarter = 0;  // the last 25 % step reported
  std::string status;        // the live line's text
  BenchOutcome outcome = BenchOutcome::kRunning;
  double seconds = 0.0;
  bool exited = false;   // the process has ended ...
  bool drained = false;  // ... and its events have all been read
  std::optional<int> exit_status;
  int signal = 0;
  bool ended = false;
};

class BenchSupervisor : public QObject {
 public:
  BenchSupervisor(const std::vector<BenchDevice>& devices, int release_fd, bool debug, bool quiet,
                  bool json, std::string product, int language)
      : release_fd_(release_fd),
        debug_(debug),
        quiet_(quiet),
        json_(json),
        product_(std::move(product)),
        language_(language),
        json_out_(stdout),
        display_(quiet, [this] { return LiveDevices(); }) {
    for (const BenchDevice& device : devices) {
      children_.push_back(std::make_unique<BenchChild>(device, language_, product_));
    }
    connect(&stops_, &platform::SignalWatcher::Caught, this, &BenchSupervisor::OnStop);
    finish_.setSingleShot(true);
    connect(&finish_, &QTimer::timeout, this, &BenchSupervisor::Finish);
    grace_.setSingleShot(true);
    connect(&grace_, &QTimer::timeout, this, &BenchSupervisor::KillTheRest);
  }

  void Start();
  int ExitStatus() const { return exit_status_; }

 private:
  void StartChild(BenchChild& child);
  void OnEvents(BenchChild& child, const std::string& bytes);
  void TakeEvent(BenchChild& child, const RunEvent& event);
  void OnStderr(BenchChild& child);
  void OnEnded(BenchChild& child, std::optional<int> exit_status, int signal_number);
  void Conclude(BenchChild& child);
  void OnStop(int signal_number);
  void KillTheRest();
  void Redraw();
  std::vector<LiveDevice> LiveDevices() const;
  void Finish();

  int release_fd_;
  bool debug_;
  bool quiet_;
  bool json_;
  std::string product_;
  int language_;
  JsonLinesSink json_out_;
  std::vector<std::unique_ptr<BenchChild>> children_;
  // When and by whom the bench was started: "20261218-223500-123-bench4242".
  std::string bench_ = QDateTime::currentDateTimeUtc()
                           .toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
                           .toStdString() +
                       "-bench" + std::to_string(QCoreApplication::applicationPid());
  platform::SignalWatcher stops_;
  QTimer finish_;
  QTimer grace_;
  BenchDisplay display_;
  int stop_signal_ = 0;
  int exit_status_ = 0;
};

void BenchSupervisor::Start() {
  for (const std::unique_ptr<BenchChild>& child : children_) {
    StartChild(*child);
  }
  Redraw();
}

void BenchSupervisor::StartChild(BenchChild& child) {
  child.clock.start();
  try {
    child.pipe = std::make_unique<platform::EventPipe>();
  } catch (const platform::FileError& error) {
    display_.Err(child.device.row +
                 ": zanflash-cli: " + Say(OwnText::kBenchCannotStart, {FileErrorText(error)}));
    child.drained = true;
    OnEnded(child, 4, 0);
    return;
  }
  connect(child.pipe.get(), &platform::EventPipe::Data, this,
          [this, &child](const QByteArray& data) { OnEvents(child, data.toStdString()); });
  connect(child.pipe.get(), &platform::EventPipe::Closed, this, [this, &child] {
    child.drained = true;
    Conclude(child);
  });
  BenchChildPlan plan{child.device.path, release_fd_, debug_, bench_};
  plan.events_fd = child.pipe->WriteEnd();
  const BenchChildCommand command = BenchChildArguments(plan);
  child.process = std::make_unique<QProcess>();
  QProcess& process = *child.process;
  QStringList arguments;
  for (const std::string& argument : command.arguments) {
    arguments << QString::fromStdString(argument);
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : command.environment) {
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  // Its log lines come as events; the text on its stdout is not read.
  process.setStandardOutputFile(QProcess::nullDevice());
  platform::MakeOwnedChild(process, release_fd_, child.pipe->WriteEnd());
  connect(&process, &QProcess::readyReadStandardError, this, [this, &child] { OnStderr(child); });
  connect(&process, &QProcess::finished, this,
          [this, &child](int code, QProcess::ExitStatus status) {
            OnStderr(child);
            if (status == QProcess::NormalExit) {
              OnEnded(child, code, 0);
            } else {
              OnEnded(child, std::nullopt, code);  // a crash: the code is the signal's number
            }
          });
  connect(&process, &QProcess::errorOccurred, this, [this, &child](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      // Qt's text may carry an errno that came later; a lack of descriptors is told as itself.
      std::string why = platform::DescriptorShortage();
      if (why.empty()) {
        why = child.process->errorString().toStdString();
      }
      display_.Err(child.device.row + ": zanflash-cli: cannot start a run: " + why);
      child.pipe->ChildStarted();  // no writer: the stream ends at once
      OnEnded(child, 4, 0);
    }
  });
  // The program's own file, whatever has been put under its name since it started.
  process.start(QStringLiteral("/proc/self/exe"), arguments);
  if (process.state() != QProcess::NotRunning) {
    child.pipe->ChildStarted();
  }
}

// Cuts what came into whole lines; a last line without its end waits for the rest.
template <typename Take>
void SplitLines(std::string& buffer, const QByteArray& data, Take take) {
  buffer.append(data.constData(), static_cast<std::size_t>(data.size()));
  std::size_t start = 0;
  for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    take(buffer.substr(start, end - start));
  }
  buffer.erase(0, start);
}

void BenchSupervisor::OnEvents(BenchChild& child, const std::string& bytes) {
  for (const RunEvent& event : child.events.Feed(bytes)) {
    TakeEvent(child, event);
  }
}

void BenchSupervisor::TakeEvent(BenchChild& child, const RunEvent& event) {
  if (json_) {
    json_out_.SetDevice(child.device.path);
    json_out_.Take(event);
  }
  if (const auto* log = std::get_if<LogLineEvent>(&event.body)) {
    const std::string line = EscapeControlBytes(Win1252ToUtf8(log->text));
    if (!json_) {
      display_.Out(child.device.row + ": " + line);
    }
    if (!child.events.CurrentUpload()) {
      child.status = line;
      Redraw();
    }
    return;
  }
  if (!std::holds_alternative<ProgressEvent>(event.body)) {
    return;
  }
  const std::optional<BenchRunEvents::Upload> upload = child.events.CurrentUpload();
  if (!upload) {
    return;
  }
  if (upload->number != child.upload_number) {
    // A new upload: its own clock and its own quarters.
    child.upload_number = upload->number;
    child.upload_clock.start();
    child.quarter = 0;
  }
  const BenchProgress& progress = upload->progress;
  const std::string text =
      BenchProgressText(progress, static_cast<double>(child.upload_clock.elapsed()) / 1000.0);
  if (display_.Live()) {
    child.status = text;
    Redraw();
  } else if (!quiet_ && progress.total > 0 && progress.done * 4 / progress.total > child.quarter) {
    child.quarter = progress.done * 4 / progress.total;
    display_.Err(child.device.row + ": " + Say(OwnText::kUploadLine, {text}));
  }
}

// What a run writes to stderr is its errors alone: each is shown behind the run's row.
void BenchSupervisor::OnStderr(BenchChild& child) {
  if (child.process == nullptr) {
    return;
  }
  SplitLines(
      child.err_buffer, child.process->readAllStandardError(),
      [this, &child](const std::string& line) { display_.Err(child.device.row + ": " + line); });
}

void BenchSupervisor::OnEnded(BenchChild& child, std::optional<int> exit_status,
                              int signal_number) {
  if (child.exited) {
    return;
  }
  child.exited = true;
  child.exit_status = exit_status;
  child.signal = signal_number;
  if (!child.err_buffer.empty()) {
    display_.Err(child.device.row + ": " + child.err_buffer);
    child.err_buffer.clear();
  }
  child.seconds = static_cast<double>(child.clock.elapsed()) / 1000.0;
  Conclude(child);
}

// Once the process has ended and its last event has been read, the run is judged by its events.
void BenchSupervisor::Conclude(BenchChild& child) {
  if (child.ended || !child.exited || !child.drained) {
    return;
  }
  child.ended = true;
  for (const RunEvent& event : child.events.End(child.exit_status, child.signal)) {
    TakeEvent(child, event);
  }
  // The run's own clock where its events tell it; the supervisor's where they do not.
  child.seconds = child.events.Seconds().value_or(child.seconds);
  child.outcome = child.events.TableOutcome();
  child.status = OutcomeWord(child.outcome, language_);
  // The run's closing line, behind its row, as the run itself would end a run of its own.
  display_.Err(child.device.row + ": zanflash-cli: " + OutcomeText(child.events.Outcome()));
  Redraw();
  if (std::all_of(children_.begin(), children_.end(), [](const auto& c) { return c->ended; })) {
    // Leave the finished signal's handler before the processes go.
    finish_.start(0);
  }
}

void BenchSupervisor::OnStop(int signal_number) {
  if (stop_signal_ == 0) {
    stop_signal_ = signal_number;
  }
  bool running = false;
  for (const auto& child : children_) {
    if (!child->ended && child->process != nullptr && child->process->processId() > 0) {
      platform::SignalChild(*child->process, signal_number);
      running = true;
    }
  }
  if (!running) {
    finish_.start(0);  // nothing left to wait for
  } else if (!grace_.isActive()) {
    grace_.start(kStopGraceMs);
  }
}

// The runs that did not end after the stop signal (stopped themselves, or hanging) are killed;
// their end comes through the finished signal as for any other.
void BenchSupervisor::KillTheRest() {
  for (const auto& child : children_) {
    if (!child->ended && child->process != nullptr && child->process->processId() > 0) {
      display_.Err(child->device.row + ": zanflash-cli: the run did not end within " +
                   std::to_string(kStopGraceMs / 1000) + " s of " +
                   platform::SignalWatcher::NameOf(stop_signal_) + ": killed");
      platform::SignalChild(*child->process, SIGKILL);
    }
  }
}

void BenchSupervisor::Redraw() {
  display_.Changed();
}

std::vector<LiveDevice> BenchSupervisor::LiveDevices() const {
  std::vector<LiveDevice> devices;
  devices.reserve(children_.size());
  for (const auto& child : children_) {
    LiveDevice device{EscapeControlBytes(child->device.row), EscapeControlBytes(child->status),
                      child->outcome};
    const std::optional<BenchRunEvents::Upload> upload = child->events.CurrentUpload();
    if (child->outcome == BenchOutcome::kRunning && upload) {
      device.uploading = true;
      const BenchProgress& progress = upload->progress;
      device.done = progress.total > 0
                        ? static_cast<double>(progress.done) / static_cast<double>(progress.total)
                        : 0.0;
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

void BenchSupervisor::Finish() {
  display_.EndLive();
  std::vector<BenchRow> rows;
  std::vector<BenchOutcome> outcomes;
  std::vector<std::string> left_in_boot_loader;
  BenchEvent table;
  for (const auto& child : children_) {
    BenchRow row;
    row.device = child->device.row;
    row.product = EscapeControlBytes(child->events.ProductText());
    row.outcome = child->outcome;
    row.bytes = child->events.BytesSent();
    row.seconds = child->seconds;
    rows.push_back(row);
    outcomes.push_back(child->outcome);
    table.rows.push_back({child->device.path, child->events.ProductText(),
                          child->events.FinalOutcome(), row.bytes, row.seconds});
    // The run's own word on where it left its modem, or where its events last left it.
    if (child->events.LeftInBootLoader()) {
      left_in_boot_loader.push_back(child->device.row);
    }
  }
  std::fputs(FormatBenchTable(rows, language_).c_str(), stderr);
  // A run that was killed (it could say nothing) in the middle of its upload left its modem in
  // the boot loader: say so, with how far the upload came.
  for (const auto& child : children_) {
    const std::optional<BenchRunEvents::Upload> upload = child->events.CurrentUpload();
    if (!child->exit_status && child->signal != 0 && upload && child->events.LeftInBootLoader() &&
        upload->progress.done < upload->progress.total) {
      std::fprintf(
          stderr, "zanflash-cli: %s\n",
          Say(OwnText::kBenchKilledInUpload,
              {child->device.row, platform::SignalWatcher::NameOf(child->signal),
               std::to_string(upload->progress.done), std::to_string(upload->progress.total)})
              .c_str());
    }
  }
  if (stop_signal_ != 0) {
    std::string list;
    for (const std::string& row : left_in_boot_loader) {
      list += (list.empty() ? "" : ", ") + row;
    }
    // The signal by its name: the system's description of it is English.
    const std::string where =
        list.empty() ? Say(OwnText::kBenchNoneLeft) : Say(OwnText::kBenchLeftIn, {list});
    std::fprintf(stderr, "%s\n",
                 Say(OwnText::kBenchStopped,
                     {"zanflash-cli", platform::SignalWatcher::NameOf(stop_signal_), where})
                     .c_str());
    exit_status_ = 128 + stop_signal_;
  } else {
    exit_status_ = BenchExitStatus(outcomes);
  }
  if (json_) {
    table.exit_status = exit_status_;
    RunEvent event;
    event.time = RunRecorder::Now();
    event.body = std::move(table);
    json_out_.SetDevice(std::nullopt);
    json_out_.Take(event);
  }
  std::fflush(stderr);
  QCoreApplication::exit(exit_status_);
}

}  // namespace

std::vector<BenchDevice> BenchDevices(const std::vector<std::string>& ports) {
  std::vector<BenchDevice> devices;
  // The bench's own view of COM1 to COM4: the environment, and with no device given, the
  // discovery.
  platform::ComMap com_map;
  const auto add = [&devices](const std::string& row, const std::string& given) {
    if (given.empty()) {
      return;  // a row without a device
    }
    const std::string path = platform::AbsolutePath(given);
    for (const BenchDevice& device : devices) {
      if (SameFile(device.path, path)) {
        return;
      }
    }
    // Two devices of one short name in different folders: "ttyUSB0", "ttyUSB0#2".
    const std::string shown = EscapeControlBytes(row);
    std::string name = shown;
    for (int n = 2; std::any_of(devices.begin(), devices.end(),
                                [&name](const BenchDevice& d) { return d.row == name; });
         ++n) {
      name = shown + "#" + std::to_string(n);
    }
    devices.push_back({name, path});
  };
  if (ports.empty()) {
    // COM1 to COM4 as the mapping gives them, then every other device the discovery finds.
    com_map.SetDiscovery(platform::SerialDiscovery());
    for (int n = 1; n <= 4; ++n) {
      add("COM" + std::to_string(n), com_map.DevicePath(n));
    }
    for (const platform::SerialDevice& found :
         platform::ComPortOrder(platform::SystemSerialDevices())) {
      add(platform::FileNamePart(found.device), found.device);
    }
  }
  for (const std::string& port : ports) {
    if (port.size() == 1 && port[0] >= '1' && port[0] <= '4') {
      add("COM" + port, com_map.DevicePath(port[0] - '0'));
    } else {
      const std::string name = platform::FileNamePart(port);
      add(name.empty() ? port : name, port);
    }
  }
  return devices;
}

BenchChildCommand BenchChildArguments(const BenchChildPlan& plan) {
  BenchChildCommand command;
  // --port DEVICE: the device alone, as COM1; COM2 to COM4 stay empty.
  command.arguments = {"--build", "/proc/self/fd/" + std::to_string(plan.release_fd), "--flash",
                       "--port", plan.device};
  if (plan.events_fd >= 0) {
    command.arguments.emplace_back("--events-fd");
    command.arguments.push_back(std::to_string(plan.events_fd));
  }
  if (plan.debug) {
    command.arguments.emplace_back("--debug");
  }
  // A bench of modems plays no sound: a refused modem is a row of the table.
  command.environment["ZANFLASH_SOUND_PLUGIN"] = "";
  if (!plan.bench.empty()) {
    command.environment[kBenchRunVariable] = plan.bench;
  }
  return command;
}

int RunBench(int argc, char** argv, const BenchRequest& request) {
  const std::string& build_file = request.build_file;
  const std::vector<std::string>& ports = request.ports;
  const bool debug = request.debug;
  const bool json = request.json;
  QCoreApplication app(argc, argv);
  const std::string release_path =
      build_file.empty() ? platform::OwnExecutablePath(argv[0]) : build_file;
  platform::File release;
  std::string why = WhyNotARelease(release_path);
  if (why.empty()) {
    try {
      // Every run of the bench reads this one sealed copy, taken before any of them starts.
      platform::File opened = platform::File::OpenRead(release_path);
      release = SealedRelease(opened);
      why = WhyNotARelease(release);
    } catch (const platform::FileError& error) {
      why = FileErrorText(error);
    }
  }
  std::optional<TrailerBytes> trailer;
  try {
    trailer = why.empty() ? ReadTrailerBytes(release) : std::nullopt;
  } catch (const platform::FileError&) {
  }
  if (!trailer) {
    std::fprintf(stderr, "zanflash-cli: %s\n",
                 Say(OwnText::kNotARelease,
                     {EscapeControlBytes(release_path),
                      EscapeControlBytes(why.empty() ? Say(OwnText::kWhyNotReadable) : why)})
                     .c_str());
    return kExitUsage;
  }
  const TTrailerConfig config = DecodeTrailer(*trailer);
  // The bench speaks the release's language, as each of its runs does.
  UseReleaseLanguage(LanguageIndexFor(config.Language));

  // A drive-C folder that every run would refuse is refused once, before any run starts.
  try {
    platform::DriveCRoot();
  } catch (const platform::FileError& error) {
    std::fprintf(stderr, "zanflash-cli: %s\n", FileErrorText(error).c_str());
    return kExitUsage;
  }
  const std::vector<BenchDevice> devices = BenchDevices(ports);
  if (devices.empty()) {
    std::fprintf(stderr, "zanflash-cli: %s\n",
                 Say(OwnText::kBenchNoDevice, {Say(ports.empty() ? OwnText::kBenchNoComDevice
                                                                 : OwnText::kBenchNoPortDevice)})
                     .c_str());
    return kExitNoModem;
  }
  if (const std::string why = WhyTheBenchDoesNotFit(devices.size()); !why.empty()) {
    std::fprintf(stderr, "zanflash-cli: %s\n", why.c_str());
    return kExitUsage;
  }
  int status;
  {
    // The runs read the release through a descriptor; their run logs name the file itself.
    ::setenv("ZANFLASH_BENCH_RELEASE", platform::AbsolutePath(release_path).c_str(), 1);
    BenchSupervisor supervisor(devices, release.fd(), debug, request.quiet, json,
                               config.ATI3Response, LanguageIndexFor(config.Language));
    supervisor.Start();
    status = QCoreApplication::exec();
  }
  return status;
}

}  // namespace zan
