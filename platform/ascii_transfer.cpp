#include "platform/ascii_transfer.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/com_port.h"

namespace zan::platform {

namespace {

constexpr int kRoomPollMs = 55;   // how often a wait for room looks at its time-out
constexpr int kDrainPollMs = 10;  // how often the final wait looks at the device's queue

}  // namespace

AsciiTransfer::AsciiTransfer(ComPort& port, QObject* parent)
    : QObject(parent), port_(port), block_(kBlockLength) {
  status_timer_.setTimerType(Qt::PreciseTimer);
  // 18 ticks of 55 ms make 990 ms.
  status_timer_.setInterval(static_cast<int>(kStatusIntervalTicks * kTickMilliseconds));
  connect(&status_timer_, &QTimer::timeout, this, [this] {
    if (InProgress()) {
      emit ProtocolStatus();
    }
  });
  poll_timer_.setTimerType(Qt::PreciseTimer);
  connect(&poll_timer_, &QTimer::timeout, this, &AsciiTransfer::Pump);
  connect(&port_, &ComPort::BytesWritten, this, [this](qint64) { Pump(); });
  connect(&port_, &ComPort::Failed, this, [this](const ComPortError&) {
    if (InProgress()) {
      Fail(kErrorPort);
    }
  });
}

AsciiTransfer::~AsciiTransfer() = default;

void AsciiTransfer::SetTransmitTimeoutTicks(std::uint32_t ticks) {
  transmit_timeout_ticks_ = ticks == 0 ? kTransmitTimeoutTicks : ticks;
}

std::int64_t AsciiTransfer::BytesTransferred() const {
  const std::int64_t waiting = port_.Open() ? port_.OutBuffUsed() : 0;
  // The port counts its whole buffer, so the difference is held within range: 5 bytes waiting with
  // none handed over gives 0, not -5.
  return std::clamp<std::int64_t>(handed_ - waiting, 0, handed_);
}

void AsciiTransfer::StartTransmit() {
  if (InProgress()) {
    QTimer::singleShot(0, this, [this] {
      emit ProtocolError(kErrorBusy);
      emit ProtocolFinish(kErrorBusy);
    });
    return;
  }
  handed_ = 0;
  received_before_end_ = 0;
  block_fill_ = 0;
  block_pending_ = false;
  end_of_file_ = false;
  file_size_ = 0;
  phase_ = Phase::kSending;
  try {
    if (given_file_.is_open()) {
      file_ = std::move(given_file_);
      file_.Seek(0, Whence::kBegin);
    } else {
      file_ = File::OpenRead(file_name_);
    }
    file_size_ = file_.Size();
  } catch (const FileError&) {
    QTimer::singleShot(0, this, [this] { Fail(kErrorFile); });
    return;
  }
  QTimer::singleShot(0, this, [this] {
    if (phase_ != Phase::kSending) {
      return;
    }
    emit ProtocolStatus();
    status_timer_.start();
    poll_timer_.start(kRoomPollMs);
    Pump();
  });
}

void AsciiTransfer::Cancel(std::int32_t code) {
  if (InProgress()) {
    Fail(code);
  }
}

void AsciiTransfer::StartWaitClock() {
  wait_start_tick_ = MillisecondTicks() / kTickMilliseconds;
}

bool AsciiTransfer::WaitExpired() const {
  const std::uint32_t now = MillisecondTicks() / kTickMilliseconds;
  const std::uint32_t ticks_in_clock = 0x80000000u / kTickMilliseconds;
  // The tick count starts again when the millisecond clock passes 2^31, at 39045157 ticks of 55
  // ms. A wait begun at 39045150 and looked at when the count is 3 has lasted 10 ticks.
  const std::uint32_t passed =
      now >= wait_start_tick_ ? now - wait_start_tick_ : now + ticks_in_clock - wait_start_tick_;
  return passed > transmit_timeout_ticks_;
}

void AsciiTransfer::ReadNextBlock() {
  block_fill_ = 0;
  while (block_fill_ < block_.size()) {
    const std::size_t got = file_.Read(block_.data() + block_fill_, block_.size() - block_fill_);
    if (got == 0) {
      end_of_file_ = true;
      break;
    }
    block_fill_ += got;
  }
  // Notices the end together with the last bytes: 20000 bytes go as 8191, 8191 and 3618 with no
  // empty read after them. An empty file leaves no block pending, and Pump goes straight to
  // draining.
  if (file_.Position() >= file_size_) {
    end_of_file_ = true;
  }
  block_pending_ = block_fill_ > 0;
  // The time-out runs for each block from its loading, not for the transfer as a whole.
  StartWaitClock();
}

void AsciiTransfer::Pump() {
  if (phase_ == Phase::kSending) {
    if (!port_.Open()) {
      Fail(kErrorPort);
      return;
    }
    try {
      while (phase_ == Phase::kSending) {
        if (!block_pending_) {
          if (end_of_file_) {
            phase_ = Phase::kDraining;
            StartWaitClock();
            poll_timer_.start(kDrainPollMs);
            break;
          }
          ReadNextBlock();
          continue;
        }
        // Room for a whole buffer means the buffer is empty.
        if (port_.OutBuffUsed() != 0) {
          if (WaitExpired()) {
            Fail(kErrorTimeout);
          }
          return;
        }
        port_.PutBlock(block_.data(), block_fill_);
        handed_ += static_cast<std::int64_t>(block_fill_);
        if (end_of_file_) {
          received_before_end_ = port_.ReceivedCount();
        }
        block_pending_ = false;
        emit ProtocolStatus();
      }
    } catch (const FileError&) {
      Fail(kErrorFile);
      return;
    } catch (const ComPortError&) {
      Fail(kErrorPort);
      return;
    }
  }
  if (phase_ == Phase::kDraining) {
    bool drained = false;
    // Counted before the queue is looked at: while bytes still wait there, the peer has not
    // had the whole file, so nothing received up to now answers it.
    const std::uint64_t received = port_.ReceivedCount();
    try {
      drained = port_.Open() && port_.OutputDrained();
    } catch (const ComPortError&) {
      Fail(kErrorPort);
      return;
    }
    if (!drained) {
      received_before_end_ = received;
    }
    if (!port_.Open()) {
      Fail(kErrorPort);
    } else if (drained) {
      Finish(0);
    } else if (WaitExpired()) {
      Fail(kErrorTimeout);
    }
  }
}

void AsciiTransfer::Fail(std::int32_t code) {
  status_timer_.stop();
  poll_timer_.stop();
  file_ = File();
  phase_ = Phase::kIdle;
  // The rest of an abandoned file must not reach the modem later, behind the next command (nor
  // fill the buffer so that the command finds no room).
  port_.FlushOutBuffer();
  emit ProtocolError(code);
  emit ProtocolFinish(code);
}

void AsciiTransfer::Finish(std::int32_t code) {
  status_timer_.stop();
  poll_timer_.stop();
  file_ = File();
  phase_ = Phase::kIdle;
  // One last status after the end, so listeners see the closing count; handed_ and file_size_ keep
  // their values until the next start.
  emit ProtocolStatus();
  emit ProtocolFinish(code);
}

}  // namespace zan::platform
