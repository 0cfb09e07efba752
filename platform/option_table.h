// The command line of every program, from one table per program: each row names an option
// (a short form such as -p, a long form such as --port, the value it takes) and says what it
// does. The same rows parse the arguments and make the option part of --help, so the two never
// disagree. Plain C++17: the simulator and zanpack take it without the rest of the platform.
//
// Accepted forms: --opt, --opt=VALUE, --opt VALUE, -o, -oVALUE, -o VALUE, and switches bundled
// behind one dash (-qv). "--" ends the options; a lone "-" is an operand.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zan::platform {

struct OptionRow {
  int id;                 // the program's own number for the option; a heading: any
  char short_name;        // 'p' for -p; '\0': no short form
  const char* long_name;  // "port" for --port; nullptr: short form only, or with no short form
                          // either, a heading of --help
  const char* value;      // what the option takes, as --help names it ("FILE"); nullptr: none
  const char* help;       // what --help says of it (a heading's text); wrapped to fit
};

// One option as the command line gave it.
struct GivenOption {
  int id = 0;
  std::string name;   // as written: "--port" or "-p"
  std::string value;  // empty for a switch
};

// What to do with an argument that is no option.
enum class Operands {
  kRefused,     // "unexpected argument 'x'"
  kKept,        // kept in order, options may follow them
  kFirstEnds,   // the first one and everything behind it are operands (a command's name)
  kWithOthers,  // kept, and so is every option the table does not know (a toolkit's own) and
                // every group behind one dash ("-platform"): only "-X" is read as a short form
};

struct ParsedArguments {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
  std::optional<std::string> error;   // bad usage in one line, without the program's name
  // What the bad usage was, for a program that says it in its own words: the kind and the
  // option or argument it is about.
  enum class Problem { kNone, kUnknownOption, kTakesNoValue, kNeedsValue, kUnexpectedArgument };
  Problem problem = Problem::kNone;
  std::string subject;

  bool Has(int id) const;
  // The value of the last one given with this id, or nothing.
  std::optional<std::string> Last(int id) const;
};

class OptionTable {
 public:
  template <std::size_t N>
  explicit OptionTable(const OptionRow (&rows)[N]) : rows_(rows, rows + N) {}

  // Reads the arguments behind the program's name. Stops at the first problem.
  ParsedArguments Parse(const std::vector<std::string>& arguments,
                        Operands operands = Operands::kRefused) const;

  // The option lines of --help: "  -p, --port DEVICE   text", the text wrapped at `width`
  // columns and its column the widest option's plus two (at most `max_column`; a longer option
  // puts its text on the next line). A heading row is a line of its own after a blank one.
  std::string Help(std::size_t width = 92, std::size_t max_column = 26) const;

 private:
  const OptionRow* FindLong(const std::string& name) const;
  const OptionRow* FindShort(char name) const;

  std::vector<OptionRow> rows_;
};

// Writes "PROGRAM: MESSAGE (try --help)" as one line on stderr and returns `status`, the
// program's exit status for bad usage. The message is written as it is: a caller that quotes
// outside text escapes it first.
int UsageError(const char* program, const std::string& message, int status);

}  // namespace zan::platform
