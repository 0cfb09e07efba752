// The answer matcher of WaitForAnswer on any answer list and any received bytes, against the
// rule written out plainly: the list split at '^' (a '^' at the very end adds nothing, at most
// 127 alternatives), a to z taken as capitals, for each alternative a count p of its leading
// characters matched, a match p := p + 1, a mismatch p := 1 when the character is the first of
// the alternative and 0 otherwise, the lowest number winning, an empty alternative never.
//
// Input: two bytes giving the list's length (little-endian), the list, then the received bytes.
// After a completed answer the wait is over: the next bytes go to a fresh matcher.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "modem/answer_matcher.h"

namespace {

unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

class PlainMatcher {
 public:
  explicit PlainMatcher(const std::string& list) {
    if (list.empty()) {
      return;
    }
    std::vector<std::string> pieces(1);
    for (const char c : list) {
      if (c == '^') {
        pieces.emplace_back();
      } else {
        pieces.back() += static_cast<char>(Upper(static_cast<unsigned char>(c)));
      }
    }
    if (list.back() == '^') {
      pieces.pop_back();
    }
    if (pieces.size() > 127) {
      pieces.resize(127);
    }
    alternatives_ = pieces;
    progress_.assign(alternatives_.size(), 0);
  }

  std::size_t Count() const { return alternatives_.size(); }

  int Feed(unsigned char received) {
    const char c = static_cast<char>(Upper(received));
    for (std::size_t k = 0; k < alternatives_.size(); ++k) {
      const std::string& alternative = alternatives_[k];
      std::size_t& p = progress_[k];
      if (alternative.empty()) {
        continue;
      }
      if (alternative[p] == c) {
        p = p + 1;
        if (p == alternative.size()) {
          return static_cast<int>(k + 1);
        }
      } else if (alternative[0] == c) {
        p = 1;
      } else {
        p = 0;
      }
    }
    return 0;
  }

 private:
  std::vector<std::string> alternatives_;
  std::vector<std::size_t> progress_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t list_length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
  const std::string list(reinterpret_cast<const char*>(data) + 2, list_length);
  const std::uint8_t* received = data + 2 + list_length;
  const std::size_t received_length = size - 2 - list_length;

  zan::AnswerMatcher matcher(list);
  PlainMatcher plain(list);
  ZAN_FUZZ_CHECK(matcher.Count() == plain.Count(), std::to_string(matcher.Count()) +
                                                       " alternatives, the plain rule has " +
                                                       std::to_string(plain.Count()));
  ZAN_FUZZ_CHECK(matcher.Empty() == list.empty(), "Empty() is not whether the list is empty");

  for (std::size_t i = 0; i < received_length; ++i) {
    const int got = matcher.Feed(received[i]);
    const int want = plain.Feed(received[i]);
    ZAN_FUZZ_CHECK(got == want, "byte " + std::to_string(i) + ": answer " + std::to_string(got) +
                                    ", the plain rule gives " + std::to_string(want));
    ZAN_FUZZ_CHECK(got >= 0 && static_cast<std::size_t>(got) <= plain.Count(),
                   "an answer number outside the list");
    if (got != 0) {
      matcher = zan::AnswerMatcher(list);
      plain = PlainMatcher(list);
    }
  }
  return 0;
}
