// A serial port whose far side is a script instead of a modem: each command the steps send
// (the text up to its "\r") is answered as the script says, at once or later, or not at all; the
// port can refuse to open or fail while a step waits. No device and no simulator are involved.
#pragma once

#include <QTimer>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace zan::test {

class ScriptedPort : public platform::SerialPort {
 public:
  using Kind = platform::ComPortError::Kind;

  // What the far side does when it receives one command.
  struct Reply {
    std::string text;          // what it sends back (nothing when empty)
    int delay_ms = 0;          // how long after the command it comes
    std::optional<Kind> fail;  // instead of answering, the device fails this way
  };

  // The answer to every later `command` (without its "\r").
  void On(const std::string& command, Reply reply) { script_[command] = std::move(reply); }
  // Opening the port fails with `kind` from now on.
  void RefuseOpen(Kind kind) { refuse_ = kind; }

  // The commands received, in order, without their "\r".
  const std::vector<std::string>& Commands() const { return commands_; }

  int ComNumber() const override { return com_number_; }
  void SetComNumber(int number) override {
    if (number != com_number_) {
      const bool was_open = open_;
      SetOpen(false);
      com_number_ = number;
      SetOpen(was_open);
    }
  }
  bool Open() const override { return open_; }
  void SetOpen(bool open) override {
    if (open && !open_ && refuse_) {
      throw Error(*refuse_);
    }
    if (open != open_) {
      received_.clear();
      partial_.clear();
    }
    open_ = open;
  }
  bool AutoOpen() const override { return true; }
  std::string DevicePath() const override { return "scripted" + std::to_string(com_number_); }

  void PutString(const std::string& bytes) override {
    if (!open_) {
      SetOpen(true);
    }
    for (const char c : bytes) {
      if (c != '\r') {
        partial_.push_back(c);
        continue;
      }
      commands_.push_back(partial_);
      Answer(partial_);
      partial_.clear();
    }
  }
  int CharReady() const override { return static_cast<int>(received_.size()); }
  int GetChar() override {
    if (!open_) {
      SetOpen(true);
    }
    if (received_.empty()) {
      return -1;
    }
    const auto c = static_cast<unsigned char>(received_.front());
    received_.pop_front();
    return c;
  }
  void HoldTriggers() override { ++holds_; }
  void ReleaseTriggers() override { --holds_; }
  void ThrowPendingError() override {
    if (pending_) {
      const platform::ComPortError error = *pending_;
      pending_.reset();
      throw error;
    }
  }

  // Trigger holds still in place (a wait that forgot to release them leaves this above 0).
  int Holds() const { return holds_; }

 private:
  platform::ComPortError Error(Kind kind) const {
    return platform::ComPortError(kind, com_number_, DevicePath(), "scripted");
  }

  void Answer(const std::string& command) {
    const auto found = script_.find(command);
    if (found == script_.end()) {
      return;  // silence
    }
    const Reply reply = found->second;
    const auto deliver = [this, reply] {
      if (!open_) {
        return;
      }
      if (reply.fail) {
        open_ = false;
        received_.clear();
        pending_ = Error(*reply.fail);
        emit Failed(*pending_);
        return;
      }
      received_.insert(received_.end(), reply.text.begin(), reply.text.end());
      emit DataArrived();
    };
    if (reply.delay_ms == 0) {
      deliver();
    } else {
      QTimer::singleShot(reply.delay_ms, this, deliver);
    }
  }

  std::map<std::string, Reply> script_;
  std::optional<Kind> refuse_;
  std::optional<platform::ComPortError> pending_;
  std::vector<std::string> commands_;
  std::deque<char> received_;
  std::string partial_;
  int com_number_ = 1;
  bool open_ = false;
  int holds_ = 0;
};

}  // namespace zan::test
