// A small terminal for the tests: a screen of fixed size with its scrollback, taking the few
// controls a live block uses (carriage return, line feed as a terminal's output processing
// makes it, cursor up and down, erase to the end of the line and of the screen). Any other
// control is recorded as unknown, so that a test sees bytes it did not expect.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace zan::test {

class VtScreen {
 public:
  VtScreen(std::size_t rows, std::size_t columns)
      : rows_(rows), columns_(columns), screen_(rows, Row(columns)) {}

  void Feed(const std::string& bytes) {
    for (const char c : bytes) {
      Take(c);
    }
  }

  // Everything the terminal holds, the scrollback and then the screen, a line each without
  // its trailing blanks; blank lines at the end are left out.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = scrollback_;
    for (const Row& row : screen_) {
      lines.push_back(Text(row));
    }
    while (!lines.empty() && lines.back().empty()) {
      lines.pop_back();
    }
    return lines;
  }

  std::size_t ScrollbackSize() const { return scrollback_.size(); }
  std::size_t CursorRow() const { return row_; }
  std::size_t CursorColumn() const { return column_; }
  const std::string& Unknown() const { return unknown_; }

 private:
  using Row = std::vector<std::string>;  // one cell a character (UTF-8)

  static std::string Text(const Row& row) {
    std::string text;
    for (const std::string& cell : row) {
      text += cell.empty() ? " " : cell;
    }
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    return text;
  }

  void LineFeed() {
    column_ = 0;
    if (++row_ == rows_) {
      scrollback_.push_back(Text(screen_.front()));
      screen_.erase(screen_.begin());
      screen_.emplace_back(columns_);
      row_ = rows_ - 1;
    }
  }

  void Take(char c) {
    if (!escape_.empty()) {
      escape_ += c;
      if (escape_.size() == 2 && c != '[') {
        unknown_ += escape_;
        escape_.clear();
      } else if (escape_.size() > 2 && (c < '0' || c > '9')) {
        Control();
        escape_.clear();
      }
      return;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\x1b') {
      escape_ = c;
    } else if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      LineFeed();
    } else if (byte < 0x20 || byte == 0x7F) {
      unknown_ += c;
    } else if ((byte & 0xC0) == 0x80) {
      if (column_ > 0) {
        screen_[row_][column_ - 1] += c;
      }
    } else {
      if (column_ == columns_) {
        LineFeed();
      }
      screen_[row_][column_++] = std::string(1, c);
    }
  }

  void Control() {
    const std::string digits = escape_.substr(2, escape_.size() - 3);
    const std::size_t n = digits.empty() ? 1 : std::stoul(digits);
    switch (escape_.back()) {
      case 'A':
        row_ = row_ >= n ? row_ - n : 0;
        break;
      case 'B':
        row_ = std::min(rows_ - 1, row_ + n);
        break;
      case 'K':
        std::fill(screen_[row_].begin() + static_cast<long>(column_), screen_[row_].end(), "");
        break;
      case 'J':
        std::fill(screen_[row_].begin() + static_cast<long>(column_), screen_[row_].end(), "");
        for (std::size_t r = row_ + 1; r < rows_; ++r) {
          screen_[r].assign(columns_, "");
        }
        break;
      default:
        unknown_ += escape_;
    }
  }

  std::size_t rows_;
  std::size_t columns_;
  std::vector<Row> screen_;
  std::vector<std::string> scrollback_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  std::string escape_;
  std::string unknown_;
};

}  // namespace zan::test
