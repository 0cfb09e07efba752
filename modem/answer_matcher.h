// Recognises one of several expected answers in the characters a modem sends, fed one byte at a
// time. No Qt, no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zan {

// An answer list is one or more answer texts separated by '^', numbered from 1 in the order they
// stand; at most kMaxAnswers of them are used. A '^' at the very end adds no answer; an empty
// answer (two separators in a row, or one at the start) never matches. Letters a to z count as
// their capitals, on both sides; nothing else is folded.
//
// Each answer keeps the number of its leading characters matched so far. A received character
// that is the next expected one advances it; any other character restarts it at 1 when it equals
// the answer's first character, else at 0. This is not a full substring search: "001" is not
// found in "0001". When one character completes several answers, the lowest number wins.
class AnswerMatcher {
 public:
  static constexpr std::size_t kMaxAnswers = 127;

  explicit AnswerMatcher(const std::string& list);

  // True when the list holds no answer at all (it was empty).
  bool Empty() const { return answers_.empty(); }
  // The number of answers (empty ones included).
  std::size_t Count() const { return answers_.size(); }

  // Looks at one received character. Returns the number (from 1) of the answer it completes, or
  // 0. After a completed answer the matcher is spent: the caller starts a new one.
  int Feed(unsigned char c);

  static unsigned char Fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  }

 private:
  struct Answer {
    std::string text;
    std::size_t progress = 0;
  };
  std::vector<Answer> answers_;
};

// Recognises answers only at the start of a line: a line (begun by CR or LF, or by the start
// of the stream) whose first characters are one of the answers, letter case folded as above.
// The same text later in a line does not count. The list is as for AnswerMatcher. Unlike it,
// the matcher goes on after a match, one match per line at most.
class LineStartMatcher {
 public:
  explicit LineStartMatcher(const std::string& list);

  // Looks at one received character. Returns the number (from 1) of the answer that the current
  // line has just been found to begin with, or 0.
  int Feed(unsigned char c);

 private:
  std::vector<std::string> answers_;
  std::string line_;      // the start of the current line, folded, as long as it can match
  bool matching_ = true;  // the line may still begin with an answer
};

// The boot loader's verdict on an upload, fed with what arrived after the upload ended. The
// verdict is a line that begins with "Program was successful" (success, 1) or "No RX data
// timeout" (failure, 2). A failure decides at once. A success decides when the boot loader's
// prompt begins a line after it, so that a stray success phrase cannot outvote the failure
// that follows it in the same answer; until then it is only pending.
class VerdictMatcher {
 public:
  static constexpr int kSuccess = 1;
  static constexpr int kFailure = 2;

  // `verdicts`: "success^failure", as the wait's answer list; `prompt`: the boot loader's prompt.
  VerdictMatcher(const std::string& verdicts, const std::string& prompt);

  // Looks at one character; returns the verdict once it is decided, else 0.
  int Feed(unsigned char c);
  // The verdict heard so far (0, or kSuccess when still pending): what counts when no more comes.
  int Heard() const { return heard_; }

 private:
  LineStartMatcher lines_;
  int heard_ = 0;
};

}  // namespace zan
