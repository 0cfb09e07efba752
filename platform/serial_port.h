// What the modem's command channel and steps need of a serial port: choosing COMn, opening and
// closing it, queueing a text for sending, taking what was received one character at a time,
// holding the trigger events back during a wait, and the two events a wait sleeps on. ComPort
// is the real one; the tests drive the modem steps through a scripted one.
#pragma once

#include <QObject>
#include <stdexcept>
#include <string>

namespace zan::platform {

// An error of the serial port. `what()` is an English sentence for the front ends (ASCII).
class ComPortError : public std::runtime_error {
 public:
  enum class Kind {
    kNoSuchDevice,      // nothing at the device path
    kNotSerial,         // something is there, but no serial device (a file, a FIFO, /dev/null)
    kPermissionDenied,  // the user may not open the device (not in its group, usually dialout)
    kBusy,              // another program holds the port
    kGone,              // the device went away, or reading or writing it failed, while open
    kTransmitOverflow,  // the text to send does not fit into the transmit buffer
  };

  ComPortError(Kind kind, int com_number, const std::string& device, const std::string& detail);

  Kind kind() const { return kind_; }
  int com_number() const { return com_number_; }
  const std::string& device() const { return device_; }

 private:
  Kind kind_;
  int com_number_;
  std::string device_;
};

class SerialPort : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // COMn. Setting another number while open closes the port and opens the new one.
  virtual int ComNumber() const = 0;
  virtual void SetComNumber(int number) = 0;
  // Opening throws ComPortError; closing never throws.
  virtual bool Open() const = 0;
  virtual void SetOpen(bool open) = 0;
  // When set, sending or taking a character on a closed port opens it first.
  virtual bool AutoOpen() const = 0;
  // The device that COMn opens, for messages.
  virtual std::string DevicePath() const = 0;
  // Queues the bytes for sending and returns at once; throws ComPortError when it cannot.
  virtual void PutString(const std::string& bytes) = 0;
  // Characters waiting; the oldest of them, or -1 when none is waiting.
  virtual int CharReady() const = 0;
  virtual int GetChar() = 0;
  // While held (holds nest), no trigger event is delivered.
  virtual void HoldTriggers() = 0;
  virtual void ReleaseTriggers() = 0;
  // Throws, once, the error that closed the port during a wait, if there is one.
  virtual void ThrowPendingError() = 0;

 signals:
  // Characters have arrived (also while triggers are held).
  void DataArrived();
  // The device failed while open; the port is already closed. The same error is pending.
  void Failed(const zan::platform::ComPortError& error);
};

}  // namespace zan::platform
