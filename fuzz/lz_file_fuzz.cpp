// The file routines on any file: LZDecompressFile expands a member to what the plain decoder
// gives (a plain file is copied unchanged) with a consistent report sequence, never writes more
// than the header's UncompressedSize (a stream that would is an error, with the bytes up to the
// bound written), asks before it overwrites and keeps to the answer; LZDecompressAuto writes
// only under the member's stored name next to it, refusing a stored name that is no plain file
// name or names the member itself. zanpack's expand leaves an output that is either complete
// (identical to the plain decoder's bytes, UncompressedSize of them) or absent, and no temporary
// file behind.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/lz_fuzz_support.h"
#include "lz/lz.h"
#include "platform/code_page.h"
#include "tools/zanpack/lz_commands.h"

namespace {

using zan::fuzz::Bytes;

constexpr char kSourceName[] = "input.lz";

bool LooksLikeMember(const std::uint8_t* data, std::size_t size) {
  return size >= 43 && data[0] != 0 && data[34] == 8 && std::memcmp(data + 35, "aQuarnM#", 8) == 0;
}

// A stored name that may name a file beside its member: no control character (below 32, 127,
// or one of the five bytes Windows-1252 leaves unassigned), no leading dot, no '/', '\\' or
// ':'.
bool PlainName(const std::string& name) {
  if (name.empty() || name[0] == '.') {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 32 && byte != 127 && byte != 0x81 && byte != 0x8D && byte != 0x8F &&
           byte != 0x90 && byte != 0x9D && c != '/' && c != '\\' && c != ':';
  });
}

// What the library expands the input to: the plain decoder's bytes, cut at the header's size;
// overflows tells whether the stream makes more than that.
struct Expected {
  Bytes bytes;
  bool overflows = false;
  bool complete = true;  // as many bytes as the header gives (always for a plain file)
};

Expected Expect(const std::uint8_t* data, std::size_t size) {
  Expected expected;
  if (!LooksLikeMember(data, size)) {
    expected.bytes.assign(data, data + size);
    return expected;
  }
  expected.bytes = zan::fuzz::ReferenceDecode(data + 43, size - 43);
  std::int32_t declared = 0;
  std::memcpy(&declared, data + 13, 4);
  const auto bound = static_cast<std::size_t>(std::max(declared, 0));
  if (expected.bytes.size() > bound) {
    expected.overflows = true;
    expected.bytes.resize(bound);
  }
  expected.complete = !expected.overflows && expected.bytes.size() == bound && declared >= 0;
  return expected;
}

// Runs an expansion that may raise the overflow error: true when it did.
template <typename Call>
bool Overflowed(Call call) {
  try {
    call();
  } catch (const zan::lz::EQuarnLZCompress&) {
    throw;
  } catch (const zan::lz::EQuarnLZError&) {
    return true;
  }
  return false;
}

void CheckDecompressFile(const std::string& folder, const Expected& expected) {
  const Bytes& want = expected.bytes;
  const std::string source = folder + "/" + kSourceName;
  const std::string dest = folder + "/output.bin";
  std::vector<std::int32_t> reports;
  const zan::lz::TLZReportProc report = [&reports](zan::lz::TLZReportRec&, std::int32_t count) {
    reports.push_back(count);
  };
  std::int32_t result = 0;
  const bool overflowed =
      Overflowed([&] { result = zan::lz::LZDecompressFile(source, dest, nullptr, report); });
  ZAN_FUZZ_CHECK(overflowed == expected.overflows,
                 overflowed ? "a stream within its size was refused"
                            : "a stream longer than its header's size was not refused");
  const Bytes got = zan::fuzz::ReadWholeFile(dest);
  ZAN_FUZZ_CHECK(got == want, "the expanded file differs (" + std::to_string(got.size()) +
                                  " bytes, expected " + std::to_string(want.size()) + ")");
  if (overflowed) {
    result = static_cast<std::int32_t>(got.size());
  }
  ZAN_FUZZ_CHECK(result == static_cast<std::int32_t>(got.size()),
                 "the result " + std::to_string(result) + " is not the bytes written");
  ZAN_FUZZ_CHECK(reports.size() >= 2 && reports.front() == -1 && reports.back() == -2,
                 "the reports do not open with -1 and end with -2");
  std::int64_t moved = 0;
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    ZAN_FUZZ_CHECK(reports[i] >= 0, "a negative count between -1 and -2");
    moved += reports[i];
  }
  ZAN_FUZZ_CHECK(moved == result, "the reported counts do not add up to the result");
  ::unlink(dest.c_str());
}

// With the destination there, the query hook is asked with the header's (or the plain file's)
// figures: 0 leaves the destination untouched and gives -100, 2 raises EAbort before the
// destination is touched, anything else overwrites it.
void CheckOverwriteQuery(const std::string& folder, const std::uint8_t* data, std::size_t size,
                         const Expected& expected) {
  const Bytes& want = expected.bytes;
  const std::string source = folder + "/" + kSourceName;
  const std::string dest = folder + "/existing.bin";
  const Bytes before{'o', 'l', 'd'};
  zan::fuzz::WriteWholeFile(dest, before.data(), before.size());
  const bool member = LooksLikeMember(data, size);
  const std::uint8_t answer = static_cast<std::uint8_t>(size % 4);
  int asked = 0;
  const zan::lz::TLZQueryProc query = [&](zan::lz::TLZReportRec& rec, const std::string& to) {
    ++asked;
    ZAN_FUZZ_CHECK(to == dest, "the query names " + to);
    if (member) {
      const zan::lz::TLZHeader header = zan::lz::TLZHeader::Decode([&] {
        zan::lz::HeaderBytes bytes{};
        std::copy(data, data + bytes.size(), bytes.begin());
        return bytes;
      }());
      ZAN_FUZZ_CHECK(rec.FileName == header.FileName && rec.StoredSize == header.CompressedSize &&
                         rec.UncompressedSize == header.UncompressedSize &&
                         rec.FileDate == static_cast<std::int32_t>(header.FileDate) &&
                         rec.Version == header.Version,
                     "the query's record is not the member's header");
    } else {
      ZAN_FUZZ_CHECK(rec.FileName == source && rec.StoredSize == static_cast<std::int32_t>(size) &&
                         rec.UncompressedSize == static_cast<std::int32_t>(size),
                     "the query's record is not the plain file's");
    }
    return answer;
  };
  std::int32_t result = 0;
  bool aborted = false;
  bool overflowed = false;
  try {
    overflowed =
        Overflowed([&] { result = zan::lz::LZDecompressFile(source, dest, query, nullptr); });
  } catch (const zan::lz::EAbort&) {
    aborted = true;
  }
  if (overflowed) {
    result = static_cast<std::int32_t>(want.size());
  }
  ZAN_FUZZ_CHECK(asked == 1, "the query was asked " + std::to_string(asked) + " times");
  ZAN_FUZZ_CHECK(aborted == (answer == 2), "EAbort and the answer 2 do not go together");
  const Bytes got = zan::fuzz::ReadWholeFile(dest);
  if (answer == 0 || answer == 2) {
    ZAN_FUZZ_CHECK(got == before, "a skipped or aborted expansion touched the destination");
    ZAN_FUZZ_CHECK(answer == 2 || result == -100, "a skipped expansion did not give -100");
  } else {
    ZAN_FUZZ_CHECK(overflowed == expected.overflows, "the overflow went unnoticed");
    ZAN_FUZZ_CHECK(got == want && result == static_cast<std::int32_t>(want.size()),
                   "the overwritten destination differs");
  }
  ::unlink(dest.c_str());
}

void CheckDecompressAuto(const std::string& folder, const std::uint8_t* data, std::size_t size,
                         const Expected& expected) {
  const Bytes& want = expected.bytes;
  const std::string source = folder + "/" + kSourceName;
  const bool member = LooksLikeMember(data, size);
  const std::string stored = member ? std::string(reinterpret_cast<const char*>(data) + 1,
                                                  std::min<std::size_t>(data[0], 12))
                                    : source;
  const bool itself = !member || stored == kSourceName;
  const bool refused_expected = itself || !PlainName(stored);

  bool refused = false;
  bool overflowed = false;
  std::int32_t result = 0;
  try {
    overflowed = Overflowed([&] { result = zan::lz::LZDecompressAuto(source, nullptr, nullptr); });
  } catch (const zan::lz::EQuarnLZStoredName&) {
    refused = true;
    ZAN_FUZZ_CHECK(!PlainName(stored), "the plain stored name \"" + stored + "\" was refused");
  } catch (const zan::lz::EQuarnLZCompress&) {
    refused = true;
    ZAN_FUZZ_CHECK(itself, "a same-file refusal for the stored name \"" + stored + "\"");
  }
  ZAN_FUZZ_CHECK(refused == refused_expected, std::string(refused ? "refused" : "accepted") +
                                                  " the stored name \"" + stored + "\"");
  const std::vector<std::string> names = zan::fuzz::FolderNames(folder);
  if (refused) {
    ZAN_FUZZ_CHECK(names == std::vector<std::string>{kSourceName}, "a refusal left a file behind");
    return;
  }
  // The stored name is Windows-1252; the file's name is its UTF-8 form.
  const std::string on_disk = zan::platform::Win1252ToUtf8(stored);
  std::vector<std::string> expected_names{kSourceName, on_disk};
  std::sort(expected_names.begin(), expected_names.end());
  ZAN_FUZZ_CHECK(names == expected_names,
                 "the member was expanded under another name than \"" + on_disk + "\"");
  const Bytes got = zan::fuzz::ReadWholeFile(folder + "/" + on_disk);
  ZAN_FUZZ_CHECK(overflowed == expected.overflows, "the overflow went unnoticed");
  ZAN_FUZZ_CHECK(got == want && (overflowed || result == static_cast<std::int32_t>(got.size())),
                 "the member expanded by name differs from the plain decoder's bytes");
  ::unlink((folder + "/" + on_disk).c_str());
}

// zanpack expand IN OUT, over an existing OUT: OUT is the whole expansion, or keeps its old
// bytes; nothing else is left in the folder.
void CheckToolExpand(const std::string& folder, const Expected& expected) {
  const std::string source = folder + "/" + kSourceName;
  const std::string dest = folder + "/tool-output.bin";
  const Bytes before{'o', 'l', 'd'};
  zan::fuzz::WriteWholeFile(dest, before.data(), before.size());
  const zan::zanpack::LZCommandOutcome outcome = zan::zanpack::ExpandFile(source, dest);
  ZAN_FUZZ_CHECK(outcome.ok == expected.complete,
                 outcome.ok ? "an incomplete expansion was put in place"
                            : "a complete expansion was refused: " + outcome.message);
  const Bytes got = zan::fuzz::ReadWholeFile(dest);
  if (outcome.ok) {
    ZAN_FUZZ_CHECK(
        got == expected.bytes && outcome.bytes == static_cast<std::int32_t>(expected.bytes.size()),
        "the tool's output differs from the plain decoder's bytes");
  } else {
    ZAN_FUZZ_CHECK(got == before, "a refused expansion touched the old output");
  }
  const std::vector<std::string> names = zan::fuzz::FolderNames(folder);
  ZAN_FUZZ_CHECK((names == std::vector<std::string>{kSourceName, "tool-output.bin"}),
                 "the tool left a temporary file behind");
  ::unlink(dest.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan::fuzz;
  const std::string& folder = ScratchFolder();
  EmptyScratchFolder();
  WriteWholeFile(folder + "/" + kSourceName, data, size);

  const Expected expected = Expect(data, size);
  CheckDecompressFile(folder, expected);
  CheckOverwriteQuery(folder, data, size, expected);
  CheckDecompressAuto(folder, data, size, expected);
  CheckToolExpand(folder, expected);
  return 0;
}
