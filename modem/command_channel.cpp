#include "modem/command_channel.h"

#include "modem/answer_matcher.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zan {

namespace {

// Holds the port's trigger events back for the lifetime of a wait.
class TriggerHold {
 public:
  explicit TriggerHold(platform::SerialPort& port) : port_(port) { port_.HoldTriggers(); }
  ~TriggerHold() { port_.ReleaseTriggers(); }
  TriggerHold(const TriggerHold&) = delete;
  TriggerHold& operator=(const TriggerHold&) = delete;

 private:
  platform::SerialPort& port_;
};

std::string& Heard() {
  static std::string heard;
  return heard;
}

// Keeps a character a wait took, as far as the record of it goes.
void Keep(unsigned char c) {
  if (Heard().size() < kHeardLimit) {
    Heard().push_back(static_cast<char>(c));
  }
}

std::string Upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(AnswerMatcher::Fold(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

const std::string& LastAnswerHeard() {
  return Heard();
}

std::string AnswerLine(const std::string& heard, const std::string& command) {
  const std::string echo = Upper(command);
  std::size_t start = 0;
  while (start < heard.size()) {
    std::size_t end = heard.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      end = heard.size();
    }
    const std::string line = heard.substr(start, end - start);
    if (!line.empty() && Upper(line) != echo && Upper(line) != "OK") {
      return line;
    }
    start = end + 1;
  }
  return std::string();
}

void SendCommand(platform::SerialPort& port, const std::string& text) {
  port.PutString(text);
}

namespace {

// The wait of WaitForAnswer, with `feed` deciding on each character taken (its result, when not
// 0, ends the wait) and `at_end` giving the result when the time is up or the port closed.
template <typename Feed, typename AtEnd>
int WaitOnPort(platform::SerialPort& port, std::uint16_t ticks, Feed feed, AtEnd at_end) {
  if (!port.Open()) {
    if (!port.AutoOpen()) {
      return at_end();
    }
    port.SetOpen(true);
  }
  TriggerHold hold(port);

  // Time runs on a 64-bit line of milliseconds from the first reading, so that a wrap of the
  // 31-bit counter during the wait changes nothing.
  const std::uint32_t first = platform::MillisecondTicks();
  std::uint32_t last = first;
  std::uint64_t now = first;
  const std::uint64_t start_tick = now / platform::kTickMilliseconds;
  // The first millisecond whose tick exceeds start_tick + ticks.
  const std::uint64_t deadline = (start_tick + ticks + 1) * platform::kTickMilliseconds;

  platform::EventSleep sleep;
  QMetaObject::Connection wake_on_data =
      QObject::connect(&port, &platform::SerialPort::DataArrived, [&sleep] { sleep.Wake(); });
  QMetaObject::Connection wake_on_failure =
      QObject::connect(&port, &platform::SerialPort::Failed,
                       [&sleep](const platform::ComPortError&) { sleep.Wake(); });
  struct Disconnect {
    QMetaObject::Connection& a;
    QMetaObject::Connection& b;
    ~Disconnect() {
      QObject::disconnect(a);
      QObject::disconnect(b);
    }
  } disconnect{wake_on_data, wake_on_failure};

  for (;;) {
    if (port.CharReady() > 0) {
      const int c = port.GetChar();
      if (c >= 0) {
        if (const int number = feed(static_cast<unsigned char>(c)); number > 0) {
          return number;
        }
      }
    }
    const std::uint32_t reading = platform::MillisecondTicks();
    now += platform::TicksBetween(last, reading);
    last = reading;
    const bool expired = now >= deadline;
    bool running = true;
    if (expired || port.CharReady() > 0) {
      running = sleep.Sleep(0);
    } else {
      running = sleep.Sleep(static_cast<std::uint32_t>(deadline - now));
    }
    port.ThrowPendingError();
    if (!port.Open()) {
      // Closed by an event handler during the wait: nothing more can arrive.
      return at_end();
    }
    if (expired || !running) {
      return at_end();
    }
  }
}

}  // namespace

int WaitForAnswer(platform::SerialPort& port, const std::string& list, std::uint16_t ticks) {
  AnswerMatcher matcher(list);
  Heard().clear();
  if (matcher.Empty() || platform::ShuttingDown()) {
    return 0;
  }
  return WaitOnPort(
      port, ticks,
      [&matcher](unsigned char c) {
        Keep(c);
        return matcher.Feed(c);
      },
      [] { return 0; });
}

int WaitForVerdict(platform::SerialPort& port, const std::string& verdicts,
                   const std::string& prompt, std::uint16_t ticks) {
  Heard().clear();
  if (platform::ShuttingDown()) {
    return 0;
  }
  VerdictMatcher matcher(verdicts, prompt);
  return WaitOnPort(
      port, ticks,
      [&matcher](unsigned char c) {
        Keep(c);
        return matcher.Feed(c);
      },
      [&matcher] { return matcher.Heard(); });
}

}  // namespace zan
