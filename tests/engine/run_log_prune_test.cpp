// Which run logs the run-log folder keeps: the newest runs, a bench's logs counting as one run
// and going or staying together, other files untouched.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/run_log.h"

namespace zan {
namespace {

namespace fs = std::filesystem;

// Fills a scratch folder with files of chosen names, calls PruneRunLogs on it and compares the
// sorted names that are left with the expected ones. The name builders put a minute into each
// name, so that the names themselves tell which run is newer; the table mixes single runs, benches
// and other files. Each case has a folder of its own, removed when the case ends, so no file of
// one case is counted in the next.
class RunLogFolder {
 public:
  RunLogFolder() {
    // mkdtemp replaces the six X's in place, so they have to stand last and the string has to be
    // writable.
    std::string pattern = fs::temp_directory_path() / "zan-prune-XXXXXX";
    path_ = ::mkdtemp(pattern.data());
  }
  ~RunLogFolder() { fs::remove_all(path_); }
  RunLogFolder(const RunLogFolder&) = delete;
  RunLogFolder& operator=(const RunLogFolder&) = delete;

  void Add(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
      std::ofstream(path_ / name) << name << "\n";
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename());
    }
    // A directory iterator gives its entries in no fixed order; the comparison with the sorted
    // expectation needs one.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Path() const { return path_; }

 private:
  fs::path path_;
};

// Single runs, as every run names its log: the time it was written and its process.
std::string Single(int minute) {
  // Adding 10 keeps the minute at two digits for the small numbers used here: Single(3) is
  // run-20261218-221300-000-103.log, and name order is time order.
  return "run-20261218-22" + std::to_string(10 + minute) + "00-000-" +
         std::to_string(100 + minute) + ".log";
}

// The log of one device of the bench started at that minute.
std::string OfBench(int minute, int device) {
  // Devices of one bench differ in the last number only: OfBench(3, 0) ends in bench903-2000.log
  // and OfBench(3, 1) in bench903-2001.log.
  return "run-20261218-22" + std::to_string(10 + minute) + "00-000-bench" +
         std::to_string(900 + minute) + "-" + std::to_string(2000 + device) + ".log";
}

std::vector<std::string> BenchOf(int minute, int devices) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(devices));
  for (int d = 0; d < devices; ++d) {
    names.push_back(OfBench(minute, d));
  }
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return Sorted(all);
}

struct PruneCase {
  const char* what;
  std::vector<std::string> present;
  // Counts runs, not files: with 2, one single run and a bench of seven devices leave eight files.
  int runs_kept;
  std::vector<std::string> kept;
};

TEST(PruneRunLogs, KeepsTheNewestRunsWithABenchAsOne) {
  const PruneCase cases[] = {
      {"single runs: the oldest go",
       {Single(1), Single(2), Single(3), Single(4)},
       2,
       {Single(3), Single(4)}},
      {"no more runs than kept: nothing goes", {Single(1), Single(2)}, 2, {Single(1), Single(2)}},
      {"a bench larger than the count keeps every device's log",
       Joined({{Single(1), Single(2)}, BenchOf(3, 7)}), 2, Joined({{Single(2)}, BenchOf(3, 7)})},
      {"a bench alone, larger than the count", BenchOf(3, 9), 1, BenchOf(3, 9)},
      {"an older bench goes whole",
       Joined({BenchOf(1, 5), {Single(2)}, BenchOf(3, 4), {Single(4)}}), 3,
       Joined({{Single(2)}, BenchOf(3, 4), {Single(4)}})},
      {"files of other names stay",
       {Single(1), Single(2), "notes.txt", "run-x.txt"},
       1,
       {Single(2), "notes.txt", "run-x.txt"}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.what);
    RunLogFolder folder;
    folder.Add(c.present);
    PruneRunLogs(folder.Path(), c.runs_kept);
    EXPECT_EQ(folder.Names(), Sorted(c.kept));
  }
}

}  // namespace
}  // namespace zan
