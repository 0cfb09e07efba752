#include "platform/com_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/places.h"

namespace zan::platform {

namespace {

std::string Describe(ComPortError::Kind kind, int com_number, const std::string& device,
                     const std::string& detail) {
  std::string text = "COM" + std::to_string(com_number);
  if (!device.empty()) {
    text += " (" + device + ")";
  }
  switch (kind) {
    case ComPortError::Kind::kNoSuchDevice:
      text += ": no such serial device";
      break;
    case ComPortError::Kind::kNotSerial:
      text += ": not a serial device";
      break;
    case ComPortError::Kind::kPermissionDenied:
      text += ": permission denied (is the user in the group of the device, usually dialout?)";
      break;
    case ComPortError::Kind::kBusy:
      text += ": the port is in use by another program";
      break;
    case ComPortError::Kind::kGone:
      text += ": the device went away or failed";
      break;
    case ComPortError::Kind::kTransmitOverflow:
      text += ": the transmit buffer is full";
      break;
  }
  if (!detail.empty()) {
    text += " (" + detail + ")";
  }
  return text;
}

// Errors not listed here, such as ENOENT for a missing path, count as no such device.
ComPortError::Kind KindOfOpenErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ComPortError::Kind::kPermissionDenied;
    case EBUSY:
      return ComPortError::Kind::kBusy;
    default:
      return ComPortError::Kind::kNoSuchDevice;
  }
}

}  // namespace

ComPortError::ComPortError(Kind kind, int com_number, const std::string& device,
                           const std::string& detail)
    : std::runtime_error(Describe(kind, com_number, device, detail)),
      kind_(kind),
      com_number_(com_number),
      device_(device),
      detail_(detail) {}

ComPort::ComPort(const ComMap& com_map, QObject* parent)
    : SerialPort(parent), com_map_(com_map), port_(new QSerialPort(this)) {
  connect(port_, &QSerialPort::readyRead, this, &ComPort::OnReadyRead);
  connect(port_, &QSerialPort::errorOccurred, this, &ComPort::OnError);
  connect(port_, &QSerialPort::bytesWritten, this, &ComPort::BytesWritten);
}

ComPort::~ComPort() {
  CloseNow();
}

void ComPort::SetComNumber(int number) {
  if (number == com_number_) {
    return;
  }
  // The state is remembered before closing. If the reopening throws, the new number is already set
  // and the port stays closed.
  const bool was_open = Open();
  CloseNow();
  com_number_ = number;
  if (was_open) {
    OpenNow();
  }
}

bool ComPort::Open() const {
  return port_->isOpen();
}

void ComPort::SetOpen(bool open) {
  // A device that failed while open and is still pending: a USB adapter pulled out. Its node
  // is gone until it is plugged in again, and the failure, not the missing node, is what the
  // caller must hear of when it opens the port again in vain.
  std::optional<ComPortError> gone;
  if (error_pending_ && last_error_ && last_error_->kind() == ComPortError::Kind::kGone) {
    gone = last_error_;
  }
  error_pending_ = false;
  if (open == Open()) {
    return;
  }
  if (!open) {
    CloseNow();
    return;
  }
  try {
    OpenNow();
  } catch (const ComPortError& error) {
    if (!gone || error.kind() != ComPortError::Kind::kNoSuchDevice) {
      throw;
    }
    last_error_ = gone;
    throw *last_error_;
  }
}

void ComPort::SetBaud(std::int32_t baud) {
  baud_ = baud;
  if (Open()) {
    port_->setBaudRate(baud_);
  }
}

std::string ComPort::DevicePath() const {
  if (Open()) {
    return canonical_path_;
  }
  return com_number_ >= 1 && com_number_ <= 4 ? com_map_.DevicePath(com_number_) : std::string();
}

void ComPort::Fail(ComPortError::Kind kind, const std::string& detail) {
  // The error is stored before it is thrown, so LastError() still returns it after the caller has
  // caught the exception.
  last_error_.emplace(kind, com_number_, DevicePath(), detail);
  throw *last_error_;
}

void ComPort::OpenNow() {
  if (com_number_ < 1 || com_number_ > 4) {
    Fail(ComPortError::Kind::kNoSuchDevice, "only COM1 to COM4 exist");
  }
  const std::string path = com_map_.DevicePath(com_number_);
  // Two names of one device (the simulator's link and the pty itself) must share Qt's lock
  // file, which is named after the path: open the canonical one.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    const int error = errno;
    last_error_.emplace(KindOfOpenErrno(error), com_number_, path, std::strerror(error));
    throw *last_error_;
  }
  const std::string canonical = resolved.get();
  // Every claim another program may hold on the device is looked at before Qt opens it.
  std::string why;
  const PortClaim::Refusal refusal = PortClaim::Check(canonical, &why);
  if (refusal != PortClaim::Refusal::kNone) {
    const ComPortError::Kind kind =
        refusal == PortClaim::Refusal::kBusy         ? ComPortError::Kind::kBusy
        : refusal == PortClaim::Refusal::kPermission ? ComPortError::Kind::kPermissionDenied
        : refusal == PortClaim::Refusal::kNotSerial  ? ComPortError::Kind::kNotSerial
                                                     : ComPortError::Kind::kNoSuchDevice;
    last_error_.emplace(kind, com_number_, canonical, why);
    throw *last_error_;
  }

  port_->setPortName(QString::fromStdString(canonical));
  port_->setBaudRate(baud_);
  port_->setDataBits(QSerialPort::Data8);
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::HardwareControl);
  port_->setReadBufferSize(kInSize);
  opening_ = true;
  const bool opened = port_->open(QIODevice::ReadWrite);
  const QSerialPort::SerialPortError qt_error = port_->error();
  const std::string qt_text = port_->errorString().toStdString();
  opening_ = false;
  if (!opened) {
    port_->clearError();
    ComPortError::Kind kind = ComPortError::Kind::kNoSuchDevice;
    if (qt_error == QSerialPort::PermissionError || qt_error == QSerialPort::OpenError) {
      // Qt says "permission" both for a device we may not open and for one whose lock another
      // program holds: ask the system which it is.
      const int fd = ::open(canonical.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        kind = ComPortError::Kind::kBusy;
      } else {
        kind = KindOfOpenErrno(errno);
      }
    }
    last_error_.emplace(kind, com_number_, canonical, qt_text);
    throw *last_error_;
  }
  // Our flock goes with Qt's descriptor: other programs that look see the port held.
  if (!PortClaim::Lock(static_cast<int>(port_->handle()))) {
    port_->close();
    port_->clearError();
    last_error_.emplace(ComPortError::Kind::kBusy, com_number_, canonical,
                        "another program has locked it");
    throw *last_error_;
  }
  canonical_path_ = canonical;
  // DTR up while open; on a pseudo-terminal the modem lines do not exist, which is harmless.
  port_->setDataTerminalReady(true);
  port_->clearError();
  // Qt keeps what the system had buffered for the device; a freshly opened port starts empty.
  port_->clear(QSerialPort::AllDirections);
  received_ = taken_ = scanned_ = 0;
  for (auto& entry : triggers_) {
    entry.second.tail.clear();
  }
  error_pending_ = false;
}

void ComPort::CloseNow() {
  if (!port_->isOpen() || closing_) {
    return;
  }
  // Closing can emit signals. The flag turns a nested CloseNow into a no-op and keeps OnError from
  // reporting errors caused by the close itself.
  closing_ = true;
  port_->close();
  port_->clearError();
  closing_ = false;
}

void ComPort::EnsureOpen() {
  // The pending error comes first, so that a device failure reaches the caller once before a later
  // call opens the port again.
  ThrowPendingError();
  if (!Open()) {
    if (!auto_open_) {
      Fail(ComPortError::Kind::kNoSuchDevice, "the port is not open");
    }
    OpenNow();
  }
}

void ComPort::ThrowPendingError() {
  if (error_pending_ && last_error_) {
    error_pending_ = false;
    throw *last_error_;
  }
}

void ComPort::PutString(const std::string& bytes) {
  PutBlock(bytes.data(), bytes.size());
}

void ComPort::PutBlock(const char* data, std::size_t size) {
  EnsureOpen();
  // A block is accepted whole or refused whole: with 8000 bytes queued there is room for 192, so
  // 193 bytes throw and none of them is queued.
  if (size > static_cast<std::size_t>(OutBuffFree())) {
    Fail(ComPortError::Kind::kTransmitOverflow,
         std::to_string(size) + " bytes, room for " + std::to_string(OutBuffFree()));
  }
  if (size == 0) {
    return;
  }
  if (port_->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size)) {
    // The text must be read before CloseNow, which clears the port's error.
    const std::string text = port_->errorString().toStdString();
    CloseNow();
    Fail(ComPortError::Kind::kGone, text);
  }
}

int ComPort::OutBuffUsed() const {
  return Open() ? static_cast<int>(port_->bytesToWrite()) : 0;
}

int ComPort::OutBuffFree() const {
  return std::max(0, kOutSize - OutBuffUsed());
}

bool ComPort::OutputDrained() const {
  if (!Open()) {
    return true;
  }
  if (port_->bytesToWrite() > 0) {
    return false;
  }
  // Qt's own buffer is empty at this point, but the system may still hold bytes it took from
  // there; TIOCOUTQ counts those.
  int queued = 0;
  if (::ioctl(static_cast<int>(port_->handle()), TIOCOUTQ, &queued) != 0) {
    // Nothing says the bytes have left: a device that cannot answer this has failed.
    throw ComPortError(ComPortError::Kind::kGone, com_number_, canonical_path_,
                       std::string("its output queue cannot be queried: ") + std::strerror(errno));
  }
  return queued == 0;
}

void ComPort::FlushOutBuffer() {
  if (Open()) {
    port_->clear(QSerialPort::Output);
  }
}

int ComPort::CharReady() const {
  return Open() ? static_cast<int>(port_->bytesAvailable()) : 0;
}

int ComPort::GetChar() {
  EnsureOpen();
  char c = 0;
  if (port_->bytesAvailable() <= 0 || !port_->getChar(&c)) {
    return -1;
  }
  // The count keeps stream positions in step with the buffer: ScanForTriggers adds it to the bytes
  // still available to get the total received.
  ++taken_;
  return static_cast<unsigned char>(c);
}

std::uint64_t ComPort::ReceivedCount() const {
  return taken_ + static_cast<std::uint64_t>(CharReady());
}

void ComPort::DropReceivedBefore(std::uint64_t position) {
  char c = 0;
  while (Open() && taken_ < position && port_->bytesAvailable() > 0 && port_->getChar(&c)) {
    ++taken_;
  }
}

std::uint16_t ComPort::AddDataTrigger(const std::string& text, bool ignore_case) {
  // After 65535 the counter wraps to 0, which is skipped, as is a handle that is still registered.
  while (next_handle_ == 0 || triggers_.count(next_handle_) != 0) {
    ++next_handle_;
  }
  const std::uint16_t handle = next_handle_++;
  Trigger trigger;
  trigger.text = text;
  trigger.ignore_case = ignore_case;
  // The text is put in upper case once here, and ScanForTriggers does the same to each received
  // character. Only the letters a to z are changed.
  if (ignore_case) {
    for (char& c : trigger.text) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
    }
  }
  triggers_[handle] = std::move(trigger);
  return handle;
}

void ComPort::RemoveTrigger(std::uint16_t handle) {
  triggers_.erase(handle);
}

void ComPort::HoldTriggers() {
  ++holds_;
}

void ComPort::ReleaseTriggers() {
  // Only the release that matches the outermost hold starts a scan; a release without a hold
  // changes nothing.
  if (holds_ > 0 && --holds_ == 0) {
    ScheduleScan();
  }
}

void ComPort::ScheduleScan() {
  // Several releases before the event loop runs again share one queued scan.
  if (scan_scheduled_) {
    return;
  }
  scan_scheduled_ = true;
  // Queued, so that the announcements arrive as events after the caller has returned.
  QMetaObject::invokeMethod(this, "RunScheduledScan", Qt::QueuedConnection);
}

void ComPort::RunScheduledScan() {
  scan_scheduled_ = false;
  ScanForTriggers();
}

void ComPort::OnReadyRead() {
  // The signal goes out before the scan, so a directly connected handler can take the characters
  // first; the scan then passes over them without announcing them.
  emit DataArrived();
  ScanForTriggers();
}

void ComPort::ScanForTriggers() {
  // The scanning_ flag stops a second scan from starting when a handler called from this one runs
  // the event loop or reads data. With the trigger "OK" and "abOKc" received, the events are
  // TriggerAvail(4), TriggerData and TriggerAvail(1), provided the handlers take nothing beyond
  // what was announced.
  if (holds_ > 0 || scanning_ || !Open()) {
    return;
  }
  scanning_ = true;
  // Characters taken before the triggers saw them (by a wait) are not announced.
  if (scanned_ < taken_) {
    scanned_ = taken_;
    for (auto& entry : triggers_) {
      entry.second.tail.clear();
    }
  }
  std::uint64_t announced = scanned_;
  QByteArray window;
  std::uint64_t window_start = 0;
  auto announce = [&](std::uint64_t up_to) {
    if (up_to > announced) {
      const std::uint64_t count = std::min<std::uint64_t>(up_to - announced, 0xFFFF);
      announced = up_to;
      emit TriggerAvail(static_cast<std::uint16_t>(count));
    }
  };
  // A handler called in the previous round may have held the triggers or closed the port, so both
  // are tested again, and the amount received is worked out afresh.
  while (holds_ == 0 && Open()) {
    const std::uint64_t received = taken_ + static_cast<std::uint64_t>(port_->bytesAvailable());
    received_ = received;
    if (scanned_ < taken_) {
      // A handler took more than was announced.
      scanned_ = taken_;
      announced = std::max(announced, taken_);
    }
    if (scanned_ >= received) {
      break;
    }
    // The copied window is reused until the scan position leaves it. It is addressed by stream
    // position, so characters a handler takes meanwhile do not shift the index: with window_start
    // 100 and scanned_ 103, the index is 3.
    if (scanned_ < window_start || scanned_ >= window_start + window.size()) {
      window = port_->peek(port_->bytesAvailable());
      window_start = taken_;
      if (scanned_ >= window_start + window.size()) {
        break;
      }
    }
    const char raw = window.at(static_cast<qsizetype>(scanned_ - window_start));
    ++scanned_;
    // Matches are collected before any signal is sent, because a handler may add or remove
    // triggers, and erasing the current one would break the loop over the map.
    std::vector<std::uint16_t> matched;
    for (auto& [handle, trigger] : triggers_) {
      if (trigger.text.empty()) {
        continue;
      }
      char c = raw;
      if (trigger.ignore_case && c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
      trigger.tail.push_back(c);
      // The tail slides along the stream: for the text "OK" and the input "xOOK" it goes through
      // "x", "xO", "OO" and "OK", so overlapping beginnings are not missed.
      if (trigger.tail.size() > trigger.text.size()) {
        trigger.tail.erase(0, trigger.tail.size() - trigger.text.size());
      }
      if (trigger.tail == trigger.text) {
        matched.push_back(handle);
      }
    }
    for (const std::uint16_t handle : matched) {
      announce(scanned_);
      emit TriggerData(handle);
    }
  }
  if (holds_ == 0 && Open()) {
    announce(scanned_);
  }
  scanning_ = false;
}

void ComPort::OnError(QSerialPort::SerialPortError error) {
  switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
      break;
    default:
      // Open errors are handled by OpenNow; the modem-line calls fail harmlessly on a
      // pseudo-terminal (UnsupportedOperationError); the rest does not end the connection.
      return;
  }
  // Errors raised while opening or closing are dealt with there, and a port already closed has
  // been reported.
  if (opening_ || closing_ || !port_->isOpen()) {
    return;
  }
  // Qt keeps reporting a dead device in a tight loop until the port is closed. Its error text
  // carries whatever errno held last, which is seldom about the device, so say what failed.
  const std::string text = error == QSerialPort::ReadError    ? "reading failed"
                           : error == QSerialPort::WriteError ? "writing failed"
                                                              : "the device is no longer there";
  // The error is recorded and the port closed before the signal goes out, so a handler of Failed
  // finds the port closed and may open it again.
  last_error_.emplace(ComPortError::Kind::kGone, com_number_, canonical_path_, text);
  error_pending_ = true;
  CloseNow();
  emit Failed(*last_error_);
}

}  // namespace zan::platform
