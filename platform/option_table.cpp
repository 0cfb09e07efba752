#include "platform/option_table.h"

#include <algorithm>
#include <cstdio>

namespace zan::platform {

namespace {

bool IsHeading(const OptionRow& row) {
  return row.long_name == nullptr && row.short_name == '\0';
}

// The option's own part of its --help line: "-p, --port DEVICE".
std::string Left(const OptionRow& row, bool room_for_short) {
  std::string left;
  if (row.short_name != '\0') {
    left = std::string("-") + row.short_name + (row.long_name != nullptr ? ", " : "");
  } else if (room_for_short) {
    left = "    ";
  }
  if (row.long_name != nullptr) {
    left += std::string("--") + row.long_name;
  }
  if (row.value != nullptr) {
    left += std::string(" ") + row.value;
  }
  return left;
}

// Words filled into lines of at most `room` characters; a '\n' in the text starts a new line.
std::vector<std::string> Wrap(const std::string& text, std::size_t room) {
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\n') {
      lines.emplace_back();
      ++at;
      continue;
    }
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string word = text.substr(at, end - at);
    std::string& line = lines.back();
    if (!line.empty() && line.size() + 1 + word.size() > room) {
      lines.push_back(word);
    } else {
      line += (line.empty() ? "" : " ") + word;
    }
    at = end;
  }
  return lines;
}

}  // namespace

bool ParsedArguments::Has(int id) const {
  return std::any_of(options.begin(), options.end(),
                     [id](const GivenOption& given) { return given.id == id; });
}

std::optional<std::string> ParsedArguments::Last(int id) const {
  std::optional<std::string> last;
  for (const GivenOption& given : options) {
    if (given.id == id) {
      last = given.value;
    }
  }
  return last;
}

const OptionRow* OptionTable::FindLong(const std::string& name) const {
  for (const OptionRow& row : rows_) {
    if (row.long_name != nullptr && name == row.long_name) {
      return &row;
    }
  }
  return nullptr;
}

const OptionRow* OptionTable::FindShort(char name) const {
  for (const OptionRow& row : rows_) {
    if (row.short_name != '\0' && row.short_name == name) {
      return &row;
    }
  }
  return nullptr;
}

ParsedArguments OptionTable::Parse(const std::vector<std::string>& arguments,
                                   Operands operands) const {
  ParsedArguments parsed;
  const auto fail = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool is_long = argument.size() > 2 && argument.compare(0, 2, "--") == 0;
    const bool is_short = !is_long && argument.size() > 1 && argument[0] == '-' && argument != "--";
    if (argument == "--") {
      parsed.operands.insert(parsed.operands.end(), arguments.begin() + static_cast<long>(i) + 1,
                             arguments.end());
      break;
    }
    if (!is_long && !is_short) {
      if (operands == Operands::kRefused) {
        return fail("unexpected argument '" + argument + "'");
      }
      if (operands == Operands::kFirstEnds) {
        parsed.operands.insert(parsed.operands.end(), arguments.begin() + static_cast<long>(i),
                               arguments.end());
        break;
      }
      parsed.operands.push_back(argument);
      continue;
    }
    if (is_long) {
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      const OptionRow* row = FindLong(name.substr(2));
      if (row == nullptr) {
        if (operands == Operands::kWithOthers) {
          parsed.operands.push_back(argument);
          continue;
        }
        return fail("unknown option '" + name + "'");
      }
      GivenOption given{row->id, name, std::string()};
      if (row->value == nullptr) {
        if (equals != std::string::npos) {
          return fail(name + " takes no value");
        }
      } else if (equals != std::string::npos) {
        given.value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        given.value = arguments[++i];
      } else {
        return fail(name + " needs a value");
      }
      parsed.options.push_back(std::move(given));
      continue;
    }
    // A toolkit's own options ("-platform") go to the toolkit: beside them only "-X" is ours.
    if (operands == Operands::kWithOthers && argument.size() > 2) {
      parsed.operands.push_back(argument);
      continue;
    }
    // One or more short options behind one dash; one that takes a value ends the group.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionRow* row = FindShort(argument[at]);
      const std::string name = std::string("-") + argument[at];
      if (row == nullptr) {
        if (operands == Operands::kWithOthers) {
          parsed.operands.push_back(argument);
          break;
        }
        return fail("unknown option '" + name + "'");
      }
      GivenOption given{row->id, name, std::string()};
      if (row->value != nullptr) {
        if (at + 1 < argument.size()) {
          given.value = argument.substr(at + 1);
        } else if (i + 1 < arguments.size()) {
          given.value = arguments[++i];
        } else {
          return fail(name + " needs a value");
        }
        parsed.options.push_back(std::move(given));
        break;
      }
      parsed.options.push_back(std::move(given));
    }
  }
  return parsed;
}

std::string OptionTable::Help(std::size_t width, std::size_t max_column) const {
  const bool room_for_short = std::any_of(rows_.begin(), rows_.end(), [](const OptionRow& row) {
    return row.short_name != '\0' && row.long_name != nullptr;
  });
  std::size_t column = 0;
  for (const OptionRow& row : rows_) {
    const std::size_t wanted = 2 + Left(row, room_for_short).size() + 2;
    if (!IsHeading(row) && wanted <= max_column) {
      column = std::max(column, wanted);
    }
  }
  std::string text;
  for (const OptionRow& row : rows_) {
    if (IsHeading(row)) {
      text += (text.empty() ? "" : "\n") + std::string(row.help) + "\n";
      continue;
    }
    std::string line = "  " + Left(row, room_for_short);
    const std::vector<std::string> lines =
        Wrap(row.help != nullptr ? row.help : "", width > column ? width - column : 1);
    if (line.size() + 2 > column) {
      text += line + "\n";
      line.clear();
    }
    for (const std::string& part : lines) {
      line.resize(column, ' ');
      text += line + part + "\n";
      line.clear();
    }
  }
  return text;
}

int UsageError(const char* program, const std::string& message, int status) {
  std::fprintf(stderr, "%s: %s (try --help)\n", program, message.c_str());
  return status;
}

}  // namespace zan::platform
