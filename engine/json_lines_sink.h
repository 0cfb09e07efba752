// A sink that writes each event as one line of JSON to a stream (stdout for --json, the pipe to
// the bench's supervisor, the run log's file), flushed at once so that a reader sees it live.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "engine/run_events.h"

namespace zan {

class JsonLinesSink : public EventSink {
 public:
  explicit JsonLinesSink(std::FILE* out) : out_(out) {}

  // Every event written from now on carries this device (the bench's: every object of --all
  // names its device), whatever it said itself.
  void SetDevice(std::optional<std::string> device) { device_ = std::move(device); }

  void Take(const RunEvent& event) override;

  // A write failed (the reader went away); nothing more is written.
  bool Failed() const { return failed_; }

 private:
  std::FILE* out_;
  std::optional<std::string> device_;
  bool failed_ = false;
};

}  // namespace zan
