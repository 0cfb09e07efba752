// A pipe from a child process to this one, for the child's events: the child inherits the write
// end (a descriptor number it is told), this process reads the other end on its event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <cstdio>
#include <memory>

class QSocketNotifier;

namespace zan::platform {

// The child's side: the inherited descriptor `fd` as a stream to write to, closed on exec (the
// programs it may start get no copy); none when `fd` is not open for writing.
std::FILE* OpenDescriptorStream(int fd);

class EventPipe : public QObject {
  Q_OBJECT

 public:
  // Both ends are closed on exec until MakeOwnedChild lets the write end through. Throws
  // FileError when no pipe can be made (the descriptors are used up).
  EventPipe();
  ~EventPipe() override;
  EventPipe(const EventPipe&) = delete;
  EventPipe& operator=(const EventPipe&) = delete;

  int WriteEnd() const { return write_fd_; }
  // Once the child runs: this process keeps no write end, so that the child's end (its exit
  // included) ends the stream. Starts reading.
  void ChildStarted();

 signals:
  void Data(const QByteArray& bytes);
  // Every writer has gone: nothing more comes.
  void Closed();

 private:
  void OnReadable();
  void CloseRead();

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace zan::platform
