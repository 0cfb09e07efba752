// The file routines on any file: LZDecompressFile expands a member to what the plain decoder
// gives (a plain file is copied unchanged) with a consistent report sequence, asks before it
// overwrites and keeps to the answer; LZDecompressAuto writes only under the member's stored
// name next to it, refusing a stored name that holds a path or names the member itself.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/lz_fuzz_support.h"
#include "lz/lz.h"

namespace {

using zan::fuzz::Bytes;

constexpr char kSourceName[] = "input.lz";

bool LooksLikeMember(const std::uint8_t* data, std::size_t size) {
  return size >= 43 && data[0] != 0 && data[34] == 8 && std::memcmp(data + 35, "aQuarnM#", 8) == 0;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) {
      return false;
    }
  }
  return true;
}

void CheckDecompressFile(const std::string& folder, const Bytes& want) {
  const std::string source = folder + "/" + kSourceName;
  const std::string dest = folder + "/output.bin";
  std::vector<std::int32_t> reports;
  const zan::lz::TLZReportProc report = [&reports](zan::lz::TLZReportRec&, std::int32_t count) {
    reports.push_back(count);
  };
  const std::int32_t result = zan::lz::LZDecompressFile(source, dest, nullptr, report);
  const Bytes got = zan::fuzz::ReadWholeFile(dest);
  ZAN_FUZZ_CHECK(got == want, "the expanded file differs (" + std::to_string(got.size()) +
                                  " bytes, expected " + std::to_string(want.size()) + ")");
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
                         const Bytes& want) {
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
  try {
    result = zan::lz::LZDecompressFile(source, dest, query, nullptr);
  } catch (const zan::lz::EAbort&) {
    aborted = true;
  }
  ZAN_FUZZ_CHECK(asked == 1, "the query was asked " + std::to_string(asked) + " times");
  ZAN_FUZZ_CHECK(aborted == (answer == 2), "EAbort and the answer 2 do not go together");
  const Bytes got = zan::fuzz::ReadWholeFile(dest);
  if (answer == 0 || answer == 2) {
    ZAN_FUZZ_CHECK(got == before, "a skipped or aborted expansion touched the destination");
    ZAN_FUZZ_CHECK(answer == 2 || result == -100, "a skipped expansion did not give -100");
  } else {
    ZAN_FUZZ_CHECK(got == want && result == static_cast<std::int32_t>(want.size()),
                   "the overwritten destination differs");
  }
  ::unlink(dest.c_str());
}

void CheckDecompressAuto(const std::string& folder, const std::uint8_t* data, std::size_t size,
                         const Bytes& want) {
  const std::string source = folder + "/" + kSourceName;
  const bool member = LooksLikeMember(data, size);
  const std::string stored = member ? std::string(reinterpret_cast<const char*>(data) + 1,
                                                  std::min<std::size_t>(data[0], 12))
                                    : source;
  const bool unsafe = stored.find_first_of(std::string("/\\:\0", 4)) != std::string::npos ||
                      stored == "." || stored == "..";
  const bool itself = SameIgnoringCase(member ? stored : kSourceName, kSourceName);
  const bool refused_expected = !member || unsafe || itself;

  bool refused = false;
  std::int32_t result = 0;
  try {
    result = zan::lz::LZDecompressAuto(source, nullptr, nullptr);
  } catch (const zan::lz::EQuarnLZCompress&) {
    refused = true;
  }
  ZAN_FUZZ_CHECK(refused == refused_expected, std::string(refused ? "refused" : "accepted") +
                                                  " the stored name \"" + stored + "\"");
  const std::vector<std::string> names = zan::fuzz::FolderNames(folder);
  if (refused) {
    ZAN_FUZZ_CHECK(names == std::vector<std::string>{kSourceName}, "a refusal left a file behind");
    return;
  }
  std::vector<std::string> expected{kSourceName, stored};
  std::sort(expected.begin(), expected.end());
  ZAN_FUZZ_CHECK(names == expected,
                 "the member was expanded under another name than \"" + stored + "\"");
  const Bytes got = zan::fuzz::ReadWholeFile(folder + "/" + stored);
  ZAN_FUZZ_CHECK(got == want && result == static_cast<std::int32_t>(got.size()),
                 "the member expanded by name differs from the plain decoder's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zan::fuzz;
  const std::string& folder = ScratchFolder();
  EmptyScratchFolder();
  WriteWholeFile(folder + "/" + kSourceName, data, size);

  const Bytes want = LooksLikeMember(data, size) ? ReferenceDecode(data + 43, size - 43)
                                                 : Bytes(data, data + size);
  CheckDecompressFile(folder, want);
  CheckOverwriteQuery(folder, data, size, want);
  CheckDecompressAuto(folder, data, size, want);
  return 0;
}
