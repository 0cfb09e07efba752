#include "platform/output_queue.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace zan::platform {

struct OutputQueue::State {
  int fd = -1;
  std::size_t limit = 0;
  std::FILE* stream = nullptr;

  mutable std::mutex mutex;
  std::condition_variable wake;  // the writer: bytes came, or the end
  std::condition_variable done;  // Finish: the queue emptied, or the reader went
  std::deque<std::string> chunks;
  std::size_t waiting = 0;  // bytes in chunks and in the writer's hands
  bool line_start = true;   // the next byte begins a line
  bool dropping = false;    // the line under way is being left out
  bool keep_everything = false;
  bool broken = false;
  bool stopping = false;
  std::uint64_t dropped = 0;
  std::thread writer;

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !chunks.empty(); });
      if (chunks.empty()) {
        return;  // stopping, and nothing left
      }
      std::string chunk = std::move(chunks.front());
      chunks.pop_front();
      lock.unlock();
      const bool written = WriteAll(chunk);
      lock.lock();
      waiting -= chunk.size();
      if (!written) {
        broken = true;
        for (const std::string& left : chunks) {
          waiting -= left.size();
        }
        chunks.clear();
      }
      if (chunks.empty()) {
        done.notify_all();
      }
    }
  }

  bool WriteAll(const std::string& chunk) const {
    std::size_t at = 0;
    while (at < chunk.size()) {
      const ssize_t put = ::write(fd, chunk.data() + at, chunk.size() - at);
      if (put > 0) {
        at += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // A descriptor someone else set non-blocking: wait here, in the writer, for room.
        pollfd room{fd, POLLOUT, 0};
        if (::poll(&room, 1, -1) < 0 && errno != EINTR) {
          return false;
        }
      } else {
        return false;  // EPIPE (the reader went away), EBADF, ENOSPC, ...
      }
    }
    return true;
  }
};

namespace {

// Every live queue, for KeepAllOutput and FinishAllOutput.
struct Registry {
  std::mutex mutex;
  std::set<OutputQueue*> queues;
};

Registry& Queues() {
  static auto* registry = new Registry;  // never destroyed: queues may outlive statics
  return *registry;
}

ssize_t StreamWrite(void* cookie, const char* data, std::size_t n) {
  static_cast<OutputQueue*>(cookie)->Put(data, n);
  return static_cast<ssize_t>(n);
}

}  // namespace

OutputQueue::OutputQueue(int fd, std::size_t limit) : state_(std::make_unique<State>()) {
  state_->fd = fd;
  state_->limit = limit;
  state_->writer = std::thread([state = state_.get()] { state->Run(); });
  const std::lock_guard<std::mutex> lock(Queues().mutex);
  Queues().queues.insert(this);
}

OutputQueue::~OutputQueue() {
  {
    const std::lock_guard<std::mutex> lock(Queues().mutex);
    Queues().queues.erase(this);
  }
  Finish();
  {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->writer.join();
  if (state_->stream != nullptr) {
    std::fclose(state_->stream);
  }
}

void OutputQueue::Put(const char* data, std::size_t n) {
  State& s = *state_;
  const std::lock_guard<std::mutex> lock(s.mutex);
  if (s.broken) {
    return;
  }
  std::string kept;
  std::size_t at = 0;
  while (at < n) {
    if (s.line_start) {
      s.dropping = !s.keep_everything && s.waiting + kept.size() >= s.limit;
      s.dropped += s.dropping ? 1 : 0;
    }
    const void* end = std::memchr(data + at, '\n', n - at);
    const std::size_t next =
        end == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    if (!s.dropping) {
      kept.append(data + at, next - at);
    }
    s.line_start = end != nullptr;
    at = next;
  }
  if (!kept.empty()) {
    s.waiting += kept.size();
    s.chunks.push_back(std::move(kept));
    s.wake.notify_one();
  }
}

void OutputQueue::KeepEverything() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->keep_everything = true;
}

std::uint64_t OutputQueue::DroppedLines() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->dropped;
}

bool OutputQueue::Broken() const {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->broken;
}

bool OutputQueue::Finish(std::chrono::milliseconds limit) {
  if (state_->stream != nullptr) {
    std::fflush(state_->stream);
  }
  std::unique_lock<std::mutex> lock(state_->mutex);
  const auto written = [this] { return state_->waiting == 0; };
  if (limit == std::chrono::milliseconds::max()) {
    state_->done.wait(lock, written);
    return true;
  }
  return state_->done.wait_for(lock, limit, written);
}

std::FILE* OutputQueue::Stream() {
  if (state_->stream == nullptr) {
    cookie_io_functions_t functions{};
    functions.write = StreamWrite;
    state_->stream = ::fopencookie(this, "w", functions);
    if (state_->stream != nullptr) {
      std::setvbuf(state_->stream, nullptr, _IOLBF, BUFSIZ);
    }
  }
  return state_->stream;
}

namespace {

struct StandardQueues {
  std::unique_ptr<OutputQueue> out;
  std::unique_ptr<OutputQueue> err;
};

StandardQueues& Standard() {
  // Never destroyed: streams may be written until the very end of the process.
  static auto* queues = new StandardQueues;
  return *queues;
}

}  // namespace

void QueueStandardStreams() {
  StandardQueues& queues = Standard();
  if (queues.out != nullptr) {
    return;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  queues.out = std::make_unique<OutputQueue>(STDOUT_FILENO);
  queues.err = std::make_unique<OutputQueue>(STDERR_FILENO);
  std::FILE* out = queues.out->Stream();
  std::FILE* err = queues.err->Stream();
  if (out != nullptr && err != nullptr) {
    stdout = out;
    stderr = err;
  }
}

int StreamDescriptor(std::FILE* stream) {
  const StandardQueues& queues = Standard();
  if (queues.out != nullptr && stream == queues.out->Stream()) {
    return STDOUT_FILENO;
  }
  if (queues.err != nullptr && stream == queues.err->Stream()) {
    return STDERR_FILENO;
  }
  return stream == nullptr ? -1 : ::fileno(stream);
}

OutputQueue* QueuedStdout() {
  return Standard().out.get();
}

OutputQueue* QueuedStderr() {
  return Standard().err.get();
}

void KeepAllOutput() {
  const std::lock_guard<std::mutex> lock(Queues().mutex);
  for (OutputQueue* queue : Queues().queues) {
    queue->KeepEverything();
  }
}

void FinishAllOutput(std::chrono::milliseconds limit) {
  const bool endless = limit == std::chrono::milliseconds::max();
  const auto until = endless ? std::chrono::steady_clock::time_point::max()
                             : std::chrono::steady_clock::now() + limit;
  const std::lock_guard<std::mutex> lock(Queues().mutex);
  for (OutputQueue* queue : Queues().queues) {
    if (endless) {
      queue->Finish();
    } else {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      queue->Finish(std::max(left, std::chrono::milliseconds(0)));
    }
  }
}

}  // namespace zan::platform
