// The plain-text file transfer: sends a file over an open ComPort byte for byte, with no pauses
// of its own, paced only by the port's flow control. The file goes in blocks of up to 8191
// bytes, each handed over when the port's 8192-byte transmit buffer has emptied. It runs from
// the event loop of the thread that owns the port and never blocks it; its status, error and
// finish events are signals on that thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zan::platform {

class ComPort;

class AsciiTransfer : public QObject {
  Q_OBJECT

 public:
  static constexpr int kBlockLength = 8191;
  static constexpr std::uint32_t kTransmitTimeoutTicks = 1092;  // about 60 s
  static constexpr std::uint32_t kStatusIntervalTicks = 18;     // about 1 s

  // Error codes of the finish and error events; 0 is success.
  static constexpr std::int32_t kErrorFile = -2;     // the file cannot be opened or read
  static constexpr std::int32_t kErrorTimeout = -3;  // no room in the port for TransmitTimeout
  static constexpr std::int32_t kErrorPort = -4;     // the port is closed or failed
  static constexpr std::int32_t kErrorBusy = -5;     // a transfer is already running

  explicit AsciiTransfer(ComPort& port, QObject* parent = nullptr);
  ~AsciiTransfer() override;

  // The file to send (a path of this system).
  void SetFileName(const std::string& path) { file_name_ = path; }
  // The file to send, already open: the next StartTransmit sends it from its start instead of
  // opening the name, so that what goes out is the file that was checked. Taken by that start.
  void SetFile(File file) { given_file_ = std::move(file); }
  const std::string& FileName() const { return file_name_; }

  // The longest wait for room in the transmit buffer, and for it to empty at the end, in ticks
  // of 55 ms. Only tests change it; a value of 0 means the default.
  void SetTransmitTimeoutTicks(std::uint32_t ticks);
  std::uint32_t TransmitTimeoutTicks() const { return transmit_timeout_ticks_; }

  int BlockLength() const { return kBlockLength; }
  bool InProgress() const { return phase_ != Phase::kIdle; }
  // Bytes of the file that the system has taken from the port so far (handed over and no longer
  // waiting in the transmit buffer).
  std::int64_t BytesTransferred() const;
  std::int64_t FileSize() const { return file_size_; }

  // A position in the port's stream of received characters (ComPort::ReceivedCount) that was
  // reached while part of the file had still not left: what had arrived by then cannot be the
  // peer's answer to the whole file. The last such position the transfer saw; 0 until its last
  // block was handed over.
  std::uint64_t ReceivedBeforeTheEnd() const { return received_before_end_; }

  // Starts sending and returns at once. The first status event follows from the event loop.
  void StartTransmit();
  // Ends a running transfer at once with the error code (the error and finish events follow).
  void Cancel(std::int32_t code);

 signals:
  void ProtocolStatus();
  void ProtocolError(std::int32_t error_code);
  void ProtocolFinish(std::int32_t error_code);

 private:
  enum class Phase { kIdle, kSending, kDraining };

  void Pump();
  void Fail(std::int32_t code);
  void Finish(std::int32_t code);
  void StartWaitClock();
  bool WaitExpired() const;
  void ReadNextBlock();

  ComPort& port_;
  std::string file_name_;
  std::uint32_t transmit_timeout_ticks_ = kTransmitTimeoutTicks;
  Phase phase_ = Phase::kIdle;
  File file_;
  File given_file_;
  std::vector<char> block_;
  std::size_t block_fill_ = 0;
  bool block_pending_ = false;
  bool end_of_file_ = false;
  std::int64_t file_size_ = 0;
  std::int64_t handed_ = 0;
  std::uint64_t received_before_end_ = 0;
  std::uint32_t wait_start_tick_ = 0;
  QTimer status_timer_;
  QTimer poll_timer_;
};

}  // namespace zan::platform
