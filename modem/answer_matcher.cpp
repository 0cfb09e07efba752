/*
 * Splits the list once into folded answers, then runs each received byte past them in list order,
 * so the earliest completed answer wins.
 */
#include "modem/answer_matcher.h"

namespace zan {

AnswerMatcher::AnswerMatcher(const std::string& list) {
  if (list.empty()) {
    return;
  }
  std::size_t begin = 0;
  while (begin < list.size() && answers_.size() < kMaxAnswers) {
    std::size_t end = list.find('^', begin);
    if (end == std::string::npos) {
      end = list.size();
    }
    Answer answer;
    answer.text = list.substr(begin, end - begin);
    for (char& c : answer.text) {
      c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    }
    answers_.push_back(std::move(answer));
    // A separator at the very end opens no further answer.
    begin = end + 1;
  }
}

int AnswerMatcher::Feed(unsigned char c) {
  const char folded = static_cast<char>(Fold(c));
  int number = 0;
  for (Answer& answer : answers_) {
    ++number;
    if (answer.text.empty()) {
      continue;
    }
    if (answer.text[answer.progress] == folded) {
      if (++answer.progress == answer.text.size()) {
        // Returning here leaves this answer's progress at its full length and later answers
        // without this byte, which is why the matcher is then spent.
        return number;
      }
    } else {
      // With "OK", the input "OOK" still matches: the second O restarts progress at 1.
      answer.progress = answer.text[0] == folded ? 1 : 0;
    }
  }
  return 0;
}

}  // namespace zan
