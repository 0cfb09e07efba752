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

}  // namespace zan
