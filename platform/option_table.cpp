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
  std::size_t i = 0;
  // The option of `row`, written `name`; its value is `attached` (after '=', or behind a short
  // name) or else the next argument. False on bad usage (parsed.error says which).
  const auto take = [&](const OptionRow* row, const std::string& name,
                        const std::optional<std::string>& attached) {
    if (row == nullptr) {
      parsed.error = "unknown option '" + name + "'";
      parsed.problem = ParsedArguments::Problem::kUnknownOption;
      parsed.subject = name;
    } else if (row->value == nullptr && attached) {
      parsed.error = name + " takes no value";
      parsed.problem = ParsedArguments::Problem::kTakesNoValue;
      parsed.subject = name;
    } else if (row->value != nullptr && !attached && i + 1 >= arguments.size()) {
      parsed.error = name + " needs a value";
      parsed.problem = ParsedArguments::Problem::kNeedsValue;
      parsed.subject = name;
    } else {
      const std::string value = row->value == nullptr ? std::string()
                                : attached            ? *attached
                                                      : arguments[++i];
      parsed.options.push_back({row->id, name, value});
    }
    return !parsed.error;
  };
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool is_long = argument.size() > 2 && argument.compare(0, 2, "--") == 0;
    const bool is_short = !is_long && argument.size() > 1 && argument[0] == '-' && argument != "--";
    const auto rest = arguments.begin() + static_cast<std::ptrdiff_t>(i);
    if (argument == "--") {
      parsed.operands.insert(parsed.operands.end(), rest + 1, arguments.end());
      break;
    }
    if (!is_long && !is_short) {
      if (operands == Operands::kRefused) {
        parsed.error = "unexpected argument '" + argument + "'";
        parsed.problem = ParsedArguments::Problem::kUnexpectedArgument;
        parsed.subject = argument;
        break;
      }
      if (operands == Operands::kFirstEnds) {
        parsed.operands.insert(parsed.operands.end(), rest, arguments.end());
        break;
      }
      parsed.operands.push_back(argument);
      continue;
    }
    if (operands == Operands::kWithOthers) {
      // What the table does not know is the toolkit's ("-platform", "--style=x"); beside its
      // single-dash options only "-X" is ours.
      const bool ours = is_long ? FindLong(argument.substr(2, argument.find('=') - 2)) != nullptr
                                : argument.size() == 2 && FindShort(argument[1]) != nullptr;
      if (!ours) {
        parsed.operands.push_back(argument);
        continue;
      }
    }
    if (is_long) {
      const std::size_t equals = argument.find('=');
      const std::optional<std::string> attached =
          equals == std::string::npos ? std::nullopt
                                      : std::optional<std::string>(argument.substr(equals + 1));
      const std::string name = argument.substr(0, equals);
      if (!take(FindLong(name.substr(2)), name, attached)) {
        break;
      }
      continue;
    }
    // One or more short options behind one dash; one that takes a value ends the group.
    for (std::size_t at = 1; at < argument.size(); ++at) {
      const OptionRow* row = FindShort(argument[at]);
      const bool valued = row != nullptr && row->value != nullptr;
      const std::optional<std::string> attached =
          valued && at + 1 < argument.size() ? std::optional<std::string>(argument.substr(at + 1))
                                             : std::nullopt;
      if (!take(row, std::string("-") + argument[at], attached) || valued) {
        break;
      }
    }
    if (parsed.error) {
      break;
    }
  }
  if (parsed.error) {
    parsed.options.clear();
    parsed.operands.clear();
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
