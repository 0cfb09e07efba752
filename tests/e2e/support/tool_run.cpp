/*
 * Runs a program to its end or a time limit, collecting its output, status and duration, and
 * splits text such as that output into lines.
 */
#include "tests/e2e/support/tool_run.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace zan::test {

ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& working_folder,
                   const std::map<std::string, std::string>& environment, int time_limit_ms) {
  QProcess process;
  QStringList args;
  for (const std::string& argument : arguments) {
    args << QString::fromStdString(argument);
  }
  // Starts from the test process's own environment, so the given entries add to or replace
  // inherited variables and the rest stay.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : environment) {
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  process.setProcessEnvironment(env);
  if (!working_folder.empty()) {
    process.setWorkingDirectory(QString::fromStdString(working_folder));
  }
  ToolResult result;
  QElapsedTimer clock;
  clock.start();
  process.start(QString::fromStdString(program), args);
  // A program that cannot start returns early, with the reason in `err` and the other fields as
  // initialised.
  if (!process.waitForStarted(10000)) {
    result.err = "cannot start " + program;
    return result;
  }
  result.finished = process.waitForFinished(time_limit_ms);
  if (!result.finished) {
    process.kill();
    // Waits again so the killed process is reaped and its output up to then can still be read
    // below.
    process.waitForFinished(5000);
  }
  result.milliseconds = clock.elapsed();
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  // A crash counts as finished but leaves `exit_status` at its initial value.
  if (result.finished && process.exitStatus() == QProcess::NormalExit) {
    result.exit_status = process.exitCode();
  }
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // "a\n\nb\n" gives "a", "", "b": blank lines are kept, but a final newline adds no empty entry.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace zan::test
