/*
 * Builds the live block of a bench run, the lines at the bottom of the terminal that are redrawn
 * in place. LiveLines() chooses what to show for the height at hand: a row for each device, or
 * counts and the slowest uploads. LiveBlock turns such lines into text with escape sequences and
 * remembers in shown_ what it drew last, so that the next Draw() sends only the changes. It writes
 * nothing itself: the caller must put each returned text on the terminal whole and in order, or
 * shown_ no longer matches the screen.
 */
#include "supervisor/bench_live.h"

#include <algorithm>
#include <array>
#include <utility>

#include "payload/own_texts.h"

namespace zan {

namespace {

// The first `columns` characters of a UTF-8 text.
std::string Cut(const std::string& text, std::size_t columns) {
  // A byte of the form 10xxxxxx continues a character, so the cut falls only before a first byte:
  // "aéb" cut to 2 characters keeps three bytes, "aé".
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && ++shown > columns) {
      return text.substr(0, i);
    }
  }
  return text;
}

// Rows padded to the longest of them, then each status.
std::vector<std::string> RowLines(const std::vector<const LiveDevice*>& devices) {
  std::size_t width = 0;
  for (const LiveDevice* device : devices) {
    width = std::max(width, device->row.size());
  }
  std::vector<std::string> lines;
  lines.reserve(devices.size());
  for (const LiveDevice* device : devices) {
    std::string line = device->row;
    line.resize(width, ' ');
    lines.push_back(line + "  " + device->status);
  }
  return lines;
}

}  // namespace

// Groups without a device are left out, so no devices give an empty text. An up-to-date modem
// counts as done, and an error as failed.
std::string LiveCounts(const std::vector<LiveDevice>& devices) {
  // starting, uploading, done, failed, no modem, incompatible, stopped
  static const std::array<OwnText, 7> kWords{OwnText::kLiveStarting, OwnText::kLiveUploading,
                                             OwnText::kLiveDone,     OwnText::kLiveFailed,
                                             OwnText::kLiveNoModem,  OwnText::kLiveIncompatible,
                                             OwnText::kLiveStopped};
  std::array<std::size_t, 7> counts{};
  for (const LiveDevice& device : devices) {
    switch (device.outcome) {
      case BenchOutcome::kRunning:
        ++counts[device.uploading ? 1 : 0];
        break;
      case BenchOutcome::kFlashed:
      case BenchOutcome::kUpToDate:
        ++counts[2];
        break;
      case BenchOutcome::kFailed:
      case BenchOutcome::kError:
        ++counts[3];
        break;
      case BenchOutcome::kNoModem:
        ++counts[4];
        break;
      case BenchOutcome::kIncompatible:
        ++counts[5];
        break;
      case BenchOutcome::kStopped:
        ++counts[6];
        break;
    }
  }
  std::string text;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] > 0) {
      text += (text.empty() ? std::string() : Say(OwnText::kLiveSeparator)) +
              Say(kWords[i], {std::to_string(counts[i])});
    }
  }
  return text;
}

// With 20 devices and a height of 10, one line goes to the counts of all 20, which leaves room for
// at most 9 running devices, fewer if kLiveSlowest is smaller. The sort puts the least advanced
// first, so the cut drops those nearest their end.
std::vector<std::string> LiveLines(const std::vector<LiveDevice>& devices, std::size_t height) {
  std::vector<const LiveDevice*> shown;
  if (devices.size() <= height) {
    for (const LiveDevice& device : devices) {
      shown.push_back(&device);
    }
    return RowLines(shown);
  }
  for (const LiveDevice& device : devices) {
    if (device.outcome == BenchOutcome::kRunning) {
      shown.push_back(&device);
    }
  }
  // Those not uploading yet count as none of their upload sent; ties keep the bench's order.
  std::stable_sort(shown.begin(), shown.end(), [](const LiveDevice* a, const LiveDevice* b) {
    return (a->uploading ? a->done : -1.0) < (b->uploading ? b->done : -1.0);
  });
  const std::size_t room = height > 1 ? height - 1 : 0;
  shown.resize(std::min({shown.size(), room, kLiveSlowest}));
  std::vector<std::string> lines{LiveCounts(devices)};
  for (std::string& line : RowLines(shown)) {
    lines.push_back(std::move(line));
  }
  return lines;
}

// Relies on the cursor standing at the start of the line just below the block, and leaves it there
// again. For example, with a, b, c shown and a, X, c wanted, it goes up 2 lines, writes X over b,
// and goes down 1 past c. Without new lines above and without a change the result is empty.
std::string LiveBlock::Draw(const std::vector<std::string>& above,
                            const std::vector<std::string>& lines, int columns) {
  // The last column stays free: a line that wrapped would take two screen rows and upset the
  // cursor moves, which count one row per line. An unknown width is taken as 80.
  const std::size_t width = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 79;
  std::vector<std::string> next;
  next.reserve(lines.size());
  for (const std::string& line : lines) {
    next.push_back(Cut(line, width));
  }
  std::string out;
  if (!above.empty()) {
    // The block moves down under the new lines: all of it is drawn again.
    out = Clear();
    for (const std::string& line : above) {
      out += line + "\n";
    }
    for (const std::string& line : next) {
      out += line + "\n";
    }
    shown_ = std::move(next);
    return out;
  }
  // A line that only one of the two blocks has counts as changed, so growing and shrinking need no
  // case of their own here.
  const auto differs = [this, &next](std::size_t i) {
    return i >= shown_.size() || i >= next.size() || shown_[i] != next[i];
  };
  const std::size_t longest = std::max(shown_.size(), next.size());
  std::size_t first = 0;
  while (first < longest && !differs(first)) {
    ++first;
  }
  if (first == longest) {
    return out;
  }
  // The test matters because terminals take a move by 0 as a move by 1.
  if (shown_.size() > first) {
    out += "\x1b[" + std::to_string(shown_.size() - first) + "A";
  }
  out += "\r";
  // Lines up to the last one that changed: an unchanged one is stepped over.
  std::size_t last = next.size();
  while (last > first && !differs(last - 1)) {
    --last;
  }
  for (std::size_t i = first; i < last; ++i) {
    out += differs(i) ? next[i] + "\x1b[K\n" : std::string("\n");
  }
  // The unchanged lines below those are on the screen already.
  if (next.size() > last) {
    out += "\x1b[" + std::to_string(next.size() - last) + "B";
  }
  // The cursor is now just below the new block, so this erases what remains of the longer old one.
  if (shown_.size() > next.size()) {
    out += "\x1b[J";
  }
  shown_ = std::move(next);
  return out;
}

// Forgets the block as well as erasing it, so the next Draw() starts afresh where the block began.
std::string LiveBlock::Clear() {
  std::string out;
  if (!shown_.empty()) {
    out = "\x1b[" + std::to_string(shown_.size()) + "A\r\x1b[J";
    shown_.clear();
  }
  return out;
}

}  // namespace zan
