// The command-and-answer channel to a modem on the serial port: send a command text, wait for one
// of several expected answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zan {

namespace platform {
class SerialPort;
}

// The time-outs of the modem exchanges, in ticks of 55 ms.
constexpr std::uint16_t kTicks0_7s = 12;
constexpr std::uint16_t kTicks1_5s = 27;
constexpr std::uint16_t kTicks2s = 36;
constexpr std::uint16_t kTicks4s = 72;

// Queues the bytes of `text` (the caller includes the final "\r") for sending and returns at
// once. Opens a closed port first. Throws platform::ComPortError when the port cannot be opened
// or the transmit buffer has no room for the whole text.
void SendCommand(platform::SerialPort& port, const std::string& text);

// Waits until one of the '^'-separated answers of `list` has been received (see AnswerMatcher)
// and returns its number from 1, or 0 when none was within `ticks` ticks of 55 ms: the wait
// gives up as soon as the tick count (milliseconds / 55) exceeds its value at the start by more
// than `ticks`, so it lasts 55*ticks+1 to 55*ticks+55 ms. An empty list returns 0 at once; so
// does every wait once the program is shutting down.
//
// Received characters are taken out of the port one per pass, with the waiting events handled
// between passes; characters that were waiting before the call come first, and those after the
// completing one stay for the next wait. While it runs, the port's trigger events are held back.
// Between characters it sleeps until one arrives or the time is up. Opens a closed port first.
// Throws platform::ComPortError when the port cannot be opened or fails during the wait.
int WaitForAnswer(platform::SerialPort& port, const std::string& list, std::uint16_t ticks);

// Waits as WaitForAnswer does for the boot loader's verdict on an upload, as VerdictMatcher
// finds it: only at the start of a line, a failure at once, a success once the prompt follows
// it or the time is up. Returns 1 (success), 2 (failure) or 0 (nothing within `ticks`).
int WaitForVerdict(platform::SerialPort& port, const std::string& verdicts,
                   const std::string& prompt, std::uint16_t ticks);

// The characters the last WaitForAnswer took from the port (at most kHeardLimit of them, the
// first ones), for the record of what identified a modem.
constexpr std::size_t kHeardLimit = 256;
const std::string& LastAnswerHeard();

// The answer's own line in what a wait heard: the first line that is neither empty, nor the
// echo of `command` (letter case ignored), nor "OK"; empty when there is none.
std::string AnswerLine(const std::string& heard, const std::string& command);

}  // namespace zan
