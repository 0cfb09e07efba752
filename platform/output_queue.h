// Output that never holds up the program: what is written to a queued stream goes into a
// bounded queue in memory, and a thread of the queue's own writes it to the descriptor, waiting
// there for a slow reader instead of the program. When the reader is so slow that the queue
// fills, whole lines are left out and counted; the closing lines of a run are always kept.
// No Qt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace zan::platform {

class OutputQueue {
 public:
  // Bytes waiting at most before new lines are left out: far more than any run but the
  // largest images in debug mode writes.
  static constexpr std::size_t kDefaultLimit = std::size_t{8} << 20;

  // Writes to fd (which stays open and the caller's) from now on.
  explicit OutputQueue(int fd, std::size_t limit = kDefaultLimit);
  // Waits until everything is written or the reader has gone (Finish), then ends the thread.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // Takes bytes; never waits for the reader. A line that begins while `limit` bytes wait is
  // left out whole (up to its '\n') and counted, unless KeepEverything() was called.
  void Put(const char* data, std::size_t n);
  // From now on nothing is left out, however much waits: for the last lines of a run.
  void KeepEverything();
  // Lines left out so far.
  std::uint64_t DroppedLines() const;
  // The reader went away (or the descriptor failed): what is queued is thrown away.
  bool Broken() const;

  // Waits until everything taken so far is written, the reader has gone, or `limit` has passed
  // (none: as long as it takes). True when nothing is left waiting.
  bool Finish(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

  // A stream whose writes come here, line-buffered; it lives as long as the queue, and closing
  // it is not needed.
  std::FILE* Stream();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Puts stdout and stderr behind queues of their own: from here on the process's `stdout` and
// `stderr` are queued streams writing to descriptors 1 and 2. For the terminal program's main,
// once, before anything is written.
void QueueStandardStreams();
// The queues of stdout and stderr (null before QueueStandardStreams).
OutputQueue* QueuedStdout();
OutputQueue* QueuedStderr();
// The descriptor a stream writes to, queued or not (-1: none).
int StreamDescriptor(std::FILE* stream);
// Every queue alive: from now on nothing is left out (the closing lines of a run).
void KeepAllOutput();
// Waits, at most `limit` in all, until every queue alive has written everything (or lost its
// reader).
void FinishAllOutput(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

}  // namespace zan::platform
