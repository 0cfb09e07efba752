#pragma once

#include <cstddef>
#include <string>

namespace zan::sim {

// The modem's end of the serial line: the master of a pseudo-terminal whose slave device
// stands for the port. The slave is kept open here as well, so that a client may open and
// close the port as often as it likes without the line hanging up in between. Opens and
// closes of the device by clients are watched: what the modem sends while no client holds
// the port is lost, and what a client left unread is discarded when it closes, as on a real
// port.
class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine();
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Creates the pseudo-terminal in raw mode; false with *error set.
  bool Open(std::string* error);
  // Makes link a symlink to the device (replacing a stale symlink, never another file).
  bool Link(const std::string& link, std::string* error);
  // Removes the link if it still points at this device.
  void Unlink();
  // The device disappears: link removed, both ends closed.
  void Close();

  const std::string& device() const { return device_; }
  int master_fd() const { return master_; }
  int watch_fd() const { return watch_; }

  // Reads pending open/close notifications of the device.
  void HandleWatchEvents();
  bool client_present() const { return watch_ < 0 || clients_ > 0; }

  // Queues bytes for the client (dropped while no client holds the port).
  void Send(const std::string& bytes);
  bool HasOutput() const { return !out_.empty(); }
  // Writes as much queued output as the line takes now.
  void FlushOutput();

  // Reads up to size bytes; returns the count, 0 when nothing is there.
  std::size_t Read(char* buffer, std::size_t size);
  // Bytes sent by the client that wait unread.
  std::size_t InputWaiting() const;

 private:
  void ClientGone();

  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;
  int clients_ = 0;
  std::string device_;
  std::string link_;
  std::string out_;
};

}  // namespace zan::sim
