// The serial port of the program: one of COM1 to COM4 at 115200 bit/s, 8 data bits, no parity,
// 1 stop bit, RTS/CTS hardware flow control, with 8192-byte receive and transmit buffers, data
// triggers and queued, non-blocking sending. It runs on the thread that created it and delivers
// its events as Qt signals on that thread.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/places.h"
#include "platform/port_claim.h"
#include "platform/serial_port.h"

namespace zan::platform {

class ComPort : public SerialPort {
  Q_OBJECT

 public:
  static constexpr int kInSize = 8192;
  static constexpr int kOutSize = 8192;
  static constexpr std::int32_t kBaud = 115200;

  // The mapping names the device of each COM number; it must outlive the port.
  explicit ComPort(const ComMap& com_map, QObject* parent = nullptr);
  ~ComPort() override;

  // COMn, 1 to 4 (other numbers fail with kNoSuchDevice when the port is opened). Setting the
  // number it already has does nothing; setting another one while open closes the port,
  // switches and opens it again (which may throw).
  int ComNumber() const override { return com_number_; }
  void SetComNumber(int number) override;

  // Setting the state it already has does nothing. Opening throws ComPortError; closing never
  // throws. A freshly opened port starts with both buffers empty. Either takes a pending device
  // failure (see ThrowPendingError); when the device failed and its node is no longer there,
  // opening throws that failure (kGone) instead of kNoSuchDevice.
  bool Open() const override;
  void SetOpen(bool open) override;

  // When set (the default), sending or taking a character on a closed port opens it first.
  bool AutoOpen() const override { return auto_open_; }
  void SetAutoOpen(bool auto_open) { auto_open_ = auto_open; }

  // The line speed; the only value used is 115200. Applied at once when open.
  std::int32_t Baud() const { return baud_; }
  void SetBaud(std::int32_t baud);

  // The device path that COMn opens (the canonical path while open).
  std::string DevicePath() const override;

  // --- sending -----------------------------------------------------------------------------
  // Queues the bytes for sending and returns at once. Throws kTransmitOverflow, and sends
  // nothing, when they do not fit into the free room of the transmit buffer.
  void PutString(const std::string& bytes) override;
  void PutBlock(const char* data, std::size_t size);
  // Room left in the transmit buffer (kOutSize minus what is queued and not yet taken by the
  // system).
  int OutBuffFree() const;
  // Bytes queued and not yet taken by the system.
  int OutBuffUsed() const;
  // True when the output has really left: nothing queued here and nothing in the system's
  // output queue of the device. Never flushes or clears anything. A device whose output queue
  // cannot be queried has failed: ComPortError (kGone). On a pseudo-terminal the queue counts
  // only what the other side's buffer has not taken: bytes it holds unread are not seen.
  bool OutputDrained() const;
  // Discards what is queued for sending and has not left yet, here and in the system's output
  // queue of the device. Does nothing on a closed port.
  void FlushOutBuffer();

  // --- receiving ---------------------------------------------------------------------------
  // Characters waiting in the receive buffer.
  int CharReady() const override;
  // Takes the oldest waiting character. Throws when the port is closed and cannot be opened;
  // returns -1 when nothing is waiting.
  int GetChar() override;
  // Positions in the stream of received characters since the port was opened: how many have
  // arrived (taken or waiting), and how many have been taken.
  std::uint64_t ReceivedCount() const;
  std::uint64_t TakenCount() const { return taken_; }
  // Takes and drops the waiting characters that lie before stream position `position`.
  void DropReceivedBefore(std::uint64_t position);

  // --- data triggers -----------------------------------------------------------------------
  // A trigger fires TriggerData(handle) each time its text has been received; before it,
  // TriggerAvail(count) announces the characters received up to and including the text.
  // Characters received after the last trigger are announced by a TriggerAvail of their own.
  // The handle is never 0.
  std::uint16_t AddDataTrigger(const std::string& text, bool ignore_case = false);
  // Removing a handle that is unknown (or already removed) does nothing.
  void RemoveTrigger(std::uint16_t handle);

  // While held, no trigger event is delivered; on release the characters still waiting in the
  // receive buffer are announced (after the caller's handler has returned to the event loop).
  // Holds nest.
  void HoldTriggers() override;
  void ReleaseTriggers() override;

  // The error that last closed the port, or made an open or a send fail.
  const ComPortError* LastError() const { return last_error_ ? &*last_error_ : nullptr; }
  // When the port was closed by an error of the device (kGone) that nobody has taken yet, throws
  // it once. Waits call this to turn a failure during the wait into their exception.
  void ThrowPendingError() override;

 signals:
  void TriggerAvail(std::uint16_t count);
  void TriggerData(std::uint16_t handle);
  // The system took bytes from the transmit buffer: there is more room.
  void BytesWritten(qint64 bytes);

 private:
  struct Trigger {
    std::string text;
    bool ignore_case = false;
    std::string tail;  // the last text.size() characters received
  };

  void OpenNow();
  void CloseNow();
  void EnsureOpen();
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void ScanForTriggers();
  void ScheduleScan();
  Q_INVOKABLE void RunScheduledScan();
  [[noreturn]] void Fail(ComPortError::Kind kind, const std::string& detail);

  const ComMap& com_map_;
  QSerialPort* port_;
  int com_number_ = 1;
  bool auto_open_ = true;
  std::int32_t baud_ = kBaud;
  std::string canonical_path_;
  std::optional<ComPortError> last_error_;
  bool error_pending_ = false;

  // Stream positions: characters received and taken since the port was opened, and the first
  // character not yet looked at by the triggers.
  std::uint64_t received_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t scanned_ = 0;
  std::map<std::uint16_t, Trigger> triggers_;
  std::uint16_t next_handle_ = 1;
  int holds_ = 0;
  bool scan_scheduled_ = false;
  bool scanning_ = false;
  bool opening_ = false;
  bool closing_ = false;
};

}  // namespace zan::platform
