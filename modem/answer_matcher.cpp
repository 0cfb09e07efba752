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

namespace {

// The answers of a list, folded (as AnswerMatcher takes them).
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> answers;
  std::size_t begin = 0;
  while (!list.empty() && begin < list.size() && answers.size() < AnswerMatcher::kMaxAnswers) {
    std::size_t end = list.find('^', begin);
    if (end == std::string::npos) {
      end = list.size();
    }
    std::string answer = list.substr(begin, end - begin);
    for (char& c : answer) {
      c = static_cast<char>(AnswerMatcher::Fold(static_cast<unsigned char>(c)));
    }
    answers.push_back(std::move(answer));
    begin = end + 1;
  }
  return answers;
}

}  // namespace

LineStartMatcher::LineStartMatcher(const std::string& list) : answers_(SplitList(list)) {}

int LineStartMatcher::Feed(unsigned char c) {
  if (c == '\r' || c == '\n') {
    line_.clear();
    matching_ = true;
    return 0;
  }
  if (!matching_) {
    return 0;
  }
  line_.push_back(static_cast<char>(AnswerMatcher::Fold(c)));
  bool may_grow = false;
  int number = 0;
  for (const std::string& answer : answers_) {
    ++number;
    if (answer.empty() || answer.compare(0, line_.size(), line_) != 0) {
      continue;
    }
    if (answer.size() == line_.size()) {
      matching_ = false;  // one match per line
      return number;
    }
    may_grow = true;
  }
  matching_ = may_grow;
  return 0;
}

VerdictMatcher::VerdictMatcher(const std::string& verdicts, const std::string& prompt)
    : lines_(verdicts + "^" + prompt) {}

int VerdictMatcher::Feed(unsigned char c) {
  if (heard_ == kFailure) {
    return kFailure;  // decided: nothing after it changes that
  }
  switch (lines_.Feed(c)) {
    case kSuccess:
      heard_ = kSuccess;
      return 0;
    case kFailure:
      heard_ = kFailure;
      return kFailure;
    case 3:  // the prompt
      return heard_;
    default:
      return 0;
  }
}

}  // namespace zan
