// The live block of a bench on a terminal: one line per device while they fit, a summary past
// the terminal's height, and the bytes that take the terminal from the block drawn last to the
// next one. Qt-free, so that the tests can replay the bytes on a screen of their own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "supervisor/bench_table.h"

namespace zan {

// What the block shows of one device.
struct LiveDevice {
  std::string row;     // "COM3", or the device's short name
  std::string status;  // its progress, its last log line, or its outcome's word
  BenchOutcome outcome = BenchOutcome::kRunning;
  bool uploading = false;  // an upload is under way (running only)
  double done = 0.0;       // the share of that upload sent, 0 to 1
};

// How many devices the summary names, the slowest first.
constexpr std::size_t kLiveSlowest = 8;

// The block's lines, at most `height` of them (at least 2 are assumed). While every device
// fits, one line each in the bench's order: the row, padded to the longest, and its status.
// Past that, a line of counts ("3 starting, 37 uploading, 80 done, 2 failed") and then the
// running devices that are furthest behind (the least of their upload sent; those not yet
// uploading first), as many as fit, kLiveSlowest at most.
std::vector<std::string> LiveLines(const std::vector<LiveDevice>& devices, std::size_t height);

// The count line of the summary, in the language of the program's own texts.
std::string LiveCounts(const std::vector<LiveDevice>& devices);

// The block as the terminal shows it. The cursor is kept at the start of the line below the
// block; the block must stay lower than the screen, or the moves up would stop at its top.
class LiveBlock {
 public:
  // The bytes that write `above` (whole lines, which stay in the terminal's scrollback) and then
  // show `lines`, each cut to `columns` - 1 characters so that none wraps. Without `above`, only
  // the lines that differ from the block shown are written; "" when nothing differs.
  std::string Draw(const std::vector<std::string>& above, const std::vector<std::string>& lines,
                   int columns);

  // The bytes that clear the block, leaving the cursor where its first line was.
  std::string Clear();

  std::size_t Height() const { return shown_.size(); }

 private:
  std::vector<std::string> shown_;
};

}  // namespace zan
