// The file routines and LZObj on real files, each test in a folder of its own.

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/code_page.h"
#include "tests/lz/lz_test_support.h"

namespace zan::lz::test {
namespace {

// Sets access and modification time alike. The ASSERT leaves only this helper: the calling test is
// marked as failed but goes on.
void SetTime(const std::string& path, std::time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Takes its own copy to sort, so an expected folder listing can be written down without knowing
// where a name with bytes above 127 sorts.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Turns a wall-clock time into the time_t of the machine's own time zone, so the expected dates
// hold in any zone. February 1998 becomes tm_year 98 and tm_mon 1.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value lets mktime find out whether summer time applied on that date. With 0, a
  // summer date such as July 2003 could come out an hour off.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Records what a report hook was given.
struct Reports {
  // Both vectors grow by one per report, so counts[i] and records[i] belong to the same call.
  std::vector<std::int32_t> counts;
  std::vector<TLZReportRec> records;
  // The hook holds a pointer to this object, so the object must stay in place and outlive every
  // call that uses the hook.
  TLZReportProc Hook() {
    return [this](TLZReportRec& rec, std::int32_t count) {
      counts.push_back(count);
      records.push_back(rec);
    };
  }
};

// Turns the library's own exception into its text, so a test can compare the exact message. An
// exception of another type passes through and fails the test, and a call that raises nothing
// gives a text no test expects.
template <typename Call>
std::string MessageOf(Call call) {
  try {
    call();
  } catch (const EQuarnLZCompress& error) {
    return error.what();
  }
  return "(nothing raised)";
}

class LZFiles : public ::testing::Test {
 protected:
  // Writes a member of data under name, storing stored_name and the 1998 date.
  Bytes WriteMember(const std::string& path, const Bytes& data, const std::string& stored_name) {
    // The header gives the true size of the data, and the bytes are also returned, so a test can
    // alter some of them and write the file again.
    Bytes member =
        MemberBytes(MemberHeader(stored_name, static_cast<std::int32_t>(data.size()), kStoredDate),
                    EncodeInMemory(data));
    WriteFile(path, member);
    return member;
  }

  // The fixture is built anew for each test, so each one starts with a new folder. The sample text
  // comes from a fixed seed and is the same in all of them.
  TempDir dir;
  const Bytes hex = ToBytes(IntelHexText(100000, 11));
};

TEST_F(LZFiles, MemberExpandsWithItsStoredDate) {
  WriteMember(dir / "X.HE~", hex, "X.HEX");
  EXPECT_EQ(LZDecompressFile(dir / "X.HE~", dir / "out.hex", nullptr, nullptr),
            static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "out.hex"), hex);
  // The date comes from the member's header, not from the time of writing or from the member
  // file's own date.
  EXPECT_EQ(ModificationTime(dir / "out.hex"), LocalTime(1998, 2, 17, 14, 11, 56));
}

TEST_F(LZFiles, PlainFilesAreCopiedUnchangedWithTheirOwnDate) {
  Bytes no_name = WriteMember(dir / "m", hex, "X.HEX");
  // Byte 0 is the length of the stored name. With 0 there the file no longer counts as a member
  // and is copied whole, header and stream included.
  no_name[0] = 0;
  // The second case has 42 bytes, one fewer than the 43 of a header, so there is not enough to
  // read one. A file too short for a header has to be copied like any other plain file.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"42 bytes that begin a header", Bytes(no_name.begin() + 1, no_name.begin() + 43)},
      {"header with an empty stored name", no_name},
      {"random bytes", RandomBytes(70001, 9)},
  };
  // A date long past, so that a copy left with the time of its writing would be noticed.
  const std::time_t source_time = LocalTime(2001, 5, 5, 10, 0, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "plain", c.bytes);
    // This must follow the write, which sets the file's time to now. From the second case on the
    // copy already exists too, and without a query hook it is overwritten.
    SetTime(dir / "plain", source_time);
    EXPECT_EQ(LZDecompressFile(dir / "plain", dir / "copy", nullptr, nullptr),
              static_cast<std::int32_t>(c.bytes.size()));
    EXPECT_EQ(ReadFile(dir / "copy"), c.bytes);
    EXPECT_EQ(ModificationTime(dir / "copy"), source_time);
  }
}

TEST_F(LZFiles, DamagedStreamsExpandToTheirCompleteItems) {
  const Bytes stream = EncodeInMemory(hex);
  // The stream begins with a flag byte. Cut to 0 or 1 bytes it holds no item and expands to an
  // empty file; the other cuts can also fall inside a two-byte reference, which is then dropped
  // whole.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                std::size_t{1000}, stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE(cut);
    const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    Bytes member = MemberBytes(
        MemberHeader("X.HEX", static_cast<std::int32_t>(hex.size()), kStoredDate), part);
    // The header still promises the full size, so nothing in it tells of the cut.
    WriteFile(dir / "cut", member);
    const std::int32_t result = LZDecompressFile(dir / "cut", dir / "out", nullptr, nullptr);
    // The expectation comes from the separate reference decoder, not from the code under test.
    const Bytes expected = ReferenceDecode(part);
    EXPECT_EQ(result, static_cast<std::int32_t>(expected.size()));
    // No error is raised for a stream that ends early. A result smaller than the size in the
    // header is the only sign of it.
    EXPECT_LT(result, static_cast<std::int32_t>(hex.size()));
    EXPECT_EQ(ReadFile(dir / "out"), expected);
  }
  // A CompressedSize that lies changes nothing.
  Bytes lying =
      MemberBytes(MemberHeader("X.HEX", static_cast<std::int32_t>(hex.size()), 0), stream);
  // Only the header changes here, not the stream. The full result shows that expanding doesn't
  // stop at the compressed size the header gives.
  lying[17] = 1;
  WriteFile(dir / "lying", lying);
  EXPECT_EQ(LZDecompressFile(dir / "lying", dir / "out", nullptr, nullptr),
            static_cast<std::int32_t>(hex.size()));
}

TEST_F(LZFiles, ExpandingStopsAtTheSizeInTheHeader) {
  const Bytes data = ToBytes(IntelHexText(70000, 12));
  const Bytes stream = EncodeInMemory(data);
  const auto size = static_cast<std::int32_t>(data.size());
  // A header that gives fewer bytes than the stream makes: the bytes up to the bound are
  // written, the rest refused, on either side of a block boundary and in the middle of a
  // reference.
  for (const std::int32_t bound : {-5, 0, 1, 17, 31999, 32000, 32001, 64000, size - 1}) {
    SCOPED_TRACE(bound);
    WriteFile(dir / "big", MemberBytes(MemberHeader("X.HEX", bound, kStoredDate), stream));
    Reports reports;
    EXPECT_THROW(LZDecompressFile(dir / "big", dir / "out", nullptr, reports.Hook()),
                 EQuarnLZError);
    // A negative size counts as 0: both -5 and 0 leave an empty file behind.
    const auto kept = static_cast<std::size_t>(std::max(bound, 0));
    EXPECT_EQ(ReadFile(dir / "out"),
              Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept)));
    // At least the opening -1 and the closing -2 must arrive. The closing one is sent even though
    // the call ends in an exception, so a caller's display can rely on it.
    ASSERT_GE(reports.counts.size(), 2U);
    EXPECT_EQ(reports.counts.back(), -2);
  }
  // The exact size, and a header that gives more (the stream ends early: no error here, a
  // smaller result).
  for (const std::int32_t bound : {size, size + 1}) {
    // With size + 1 the stream runs out one byte before the bound, which is accepted like any
    // stream that ends early.
    WriteFile(dir / "big", MemberBytes(MemberHeader("X.HEX", bound, kStoredDate), stream));
    EXPECT_EQ(LZDecompressFile(dir / "big", dir / "out", nullptr, nullptr), size);
    EXPECT_EQ(ReadFile(dir / "out"), data);
  }
}

// A disk that fills up is an error of the file layer that names the file and the reason, for
// each way a destination is written; nothing reports the bytes that did fit as the result.
TEST_F(LZFiles, AFullDiskIsAnErrorNotASmallerResult) {
  const Bytes noise = RandomBytes(100000, 13);  // does not compress
  WriteMember(dir / "X.HE~", hex, "X.HEX");
  WriteFile(dir / "noise", noise);
  const struct {
    const char* what;
    // The calls are stored instead of made here, so that each one runs later under the size limit.
    // Every destination has to need more than the 20000 bytes allowed, or its case would not fail
    // at all.
    std::function<void()> call;
    std::string dest;
  } cases[] = {
      {"expand", [&] { LZDecompressFile(dir / "X.HE~", dir / "out", nullptr, nullptr); },
       dir / "out"},
      {"plain copy", [&] { LZDecompressFile(dir / "noise", dir / "copy", nullptr, nullptr); },
       dir / "copy"},
      {"compress", [&] { LZCompressFile(dir / "noise", dir / "member", nullptr, nullptr); },
       dir / "member"},
      {"copy of a member", [&] { LZCompressFile(dir / "X.HE~", dir / "again", nullptr, nullptr); },
       dir / "again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int error_number = 0;
    std::string path;
    {
      // The limit lasts only to the end of this block, so the checks below run without it. The
      // member and the noise were written before it for the same reason.
      const FileSizeLimit full(20000);
      try {
        c.call();
      } catch (const EInOutError& error) {
        // Number and path are copied out because the error object is gone after the handler. If
        // nothing is raised, the number stays 0 and the check against EFBIG fails.
        error_number = error.error_number();
        path = error.path();
      }
    }
    EXPECT_EQ(error_number, EFBIG);
    EXPECT_EQ(path, c.dest);
    // What did fit may stay on the disk; the test asks for an error, not for the partial file to
    // be removed.
    EXPECT_LE(ReadFile(c.dest).size(), 20000U);
  }
}

TEST_F(LZFiles, ReportsMinusOneTheBlocksAndMinusTwo) {
  const Bytes data = RandomBytes(64000, 4);
  WriteMember(dir / "X.HE~", data, "X.HEX");
  Reports member_reports;
  EXPECT_EQ(LZDecompressFile(dir / "X.HE~", dir / "out", nullptr, member_reports.Hook()), 64000);
  // -1 opens the sequence and -2 closes it. 64000 bytes fill two blocks of 32000 exactly, and a
  // member then reports an empty last block as 0, which the plain copy further down does not.
  EXPECT_EQ(member_reports.counts, (std::vector<std::int32_t>{-1, 32000, 32000, 0, -2}));
  const TLZReportRec& first = member_reports.records.front();
  // When expanding, the first report names the destination; when compressing, it names the source.
  EXPECT_EQ(first.FileName, dir / "out");
  EXPECT_EQ(first.UncompressedSize, 64000);
  // The stored size of a member leaves out its 43 header bytes. For the plain file below it is the
  // whole file.
  EXPECT_EQ(first.StoredSize, static_cast<std::int32_t>(FileSizeOf(dir / "X.HE~") - 43));
  EXPECT_EQ(static_cast<std::uint32_t>(first.FileDate), kStoredDate);
  EXPECT_EQ(first.Version, "0");
  // The closing report carries an empty record, so a hook can't take the file name from it and has
  // to remember the first one.
  EXPECT_EQ(member_reports.records.back().FileName, "");

  WriteFile(dir / "plain", data);
  Reports plain_reports;
  EXPECT_EQ(LZDecompressFile(dir / "plain", dir / "copy", nullptr, plain_reports.Hook()), 64000);
  EXPECT_EQ(plain_reports.counts, (std::vector<std::int32_t>{-1, 32000, 32000, -2}));
  EXPECT_EQ(plain_reports.records.front().StoredSize, 64000);
  EXPECT_EQ(plain_reports.records.front().FileDate, FileDateOf(dir / "plain"));
}

TEST_F(LZFiles, QueryAnswersDecideAboutAnExistingDestination) {
  WriteMember(dir / "X.HE~", hex, "X.HEX");
  // 0 keeps the old file and returns -100, 1 overwrites it, and 2 ends the call with EAbort. 9
  // stands for an answer outside these and overwrites like 1, unlike when compressing, where only
  // 1 goes on.
  const struct {
    std::uint8_t answer;
    bool overwritten;
    bool aborts;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {9, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Written again in every round, because the round before may have replaced it.
    WriteFile(dir / "out", ToBytes("old"));
    std::vector<std::string> asked;
    const TLZQueryProc query = [&](TLZReportRec& rec, const std::string& dest) {
      asked.push_back(dest);
      // The record gives the name stored in the member, while the second argument is the
      // destination the question is about.
      EXPECT_EQ(rec.FileName, "X.HEX");
      EXPECT_EQ(rec.UncompressedSize, static_cast<std::int32_t>(hex.size()));
      return c.answer;
    };
    Reports reports;
    std::int32_t result = 0;
    if (c.aborts) {
      EXPECT_THROW(LZDecompressFile(dir / "X.HE~", dir / "out", query, reports.Hook()), EAbort);
    } else {
      result = LZDecompressFile(dir / "X.HE~", dir / "out", query, reports.Hook());
    }
    EXPECT_EQ(asked, std::vector<std::string>{dir / "out"});
    EXPECT_EQ(ReadFile(dir / "out"), c.overwritten ? hex : ToBytes("old"));
    // For the answer that aborts, the exception skips the assignment and the result keeps its
    // initial 0.
    EXPECT_EQ(result, c.overwritten ? static_cast<std::int32_t>(hex.size()) : c.aborts ? 0 : -100);
    // The question comes before the opening report. A destination that is kept therefore gets no
    // report at all, not even -1 and -2.
    EXPECT_EQ(reports.counts.empty(), !c.overwritten);
  }

  WriteFile(dir / "out", ToBytes("old"));
  EXPECT_EQ(LZDecompressFile(dir / "X.HE~", dir / "out", nullptr, nullptr),
            static_cast<std::int32_t>(hex.size()))
      << "without a query hook an existing file is overwritten";
  EXPECT_EQ(ReadFile(dir / "out"), hex);

  bool asked = false;
  LZDecompressFile(
      dir / "X.HE~", dir / "new",
      [&](TLZReportRec&, const std::string&) {
        asked = true;
        return std::uint8_t{0};
      },
      nullptr);
  EXPECT_FALSE(asked) << "nothing to ask about a destination that does not exist";
  EXPECT_EQ(ReadFile(dir / "new"), hex);
}

TEST_F(LZFiles, BadNamesAreRefused) {
  WriteFile(dir / "A.TMP", ToBytes("keep"));
  // The message gives the source as the caller wrote it, whichever other name the destination
  // used.
  const std::string same = "File " + (dir / "A.TMP") + " specified for both Input and Output";
  // The link d points to the folder it lies in, so d/A.TMP is A.TMP reached by another path.
  ASSERT_EQ(::symlink(".", (dir / "d").c_str()), 0);
  // A hard link shares no part of its path with the first name that would give it away, so
  // comparing resolved paths isn't enough to recognise it.
  ASSERT_EQ(::link((dir / "A.TMP").c_str(), (dir / "hard").c_str()), 0);
  ASSERT_EQ(::symlink("A.TMP", (dir / "soft").c_str()), 0);
  // One file by another name: the path folded, a linked folder, a hard link, a symbolic link.
  for (const std::string& other :
       {dir.path() + "/./x/../A.TMP", dir / "d/A.TMP", dir / "hard", dir / "soft"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(MessageOf([&] { LZDecompressFile(dir / "A.TMP", other, nullptr, nullptr); }), same);
    EXPECT_EQ(MessageOf([&] { LZCompressFile(dir / "A.TMP", other, nullptr, nullptr); }), same);
  }
  EXPECT_EQ(MessageOf([&] { LZDecompressFile(dir / "A.TMP", dir / "A.TMP", nullptr, nullptr); }),
            same);
  // An empty name is refused on either side, with the same message for expanding and compressing.
  for (const auto& names : {std::pair<std::string, std::string>{"", dir / "b"},
                            std::pair<std::string, std::string>{dir / "A.TMP", ""}}) {
    EXPECT_EQ(MessageOf([&] { LZDecompressFile(names.first, names.second, nullptr, nullptr); }),
              "Invalid parameters to LZ function");
    EXPECT_EQ(MessageOf([&] { LZCompressFile(names.first, names.second, nullptr, nullptr); }),
              "Invalid parameters to LZ function");
  }
  // The refusals must come before the destination is opened, since opening it for writing would
  // empty the source. The listing shows that nothing new was created either.
  EXPECT_EQ(ReadFile(dir / "A.TMP"), ToBytes("keep"));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TMP", "d", "hard", "soft"}));

  // Names that differ in letter case are two files here.
  EXPECT_EQ(LZDecompressFile(dir / "A.TMP", dir / "a.tmp", nullptr, nullptr), 4);
  // This part needs a file system that tells upper and lower case apart. The result 4 is the
  // length of the copied text.
  EXPECT_EQ(ReadFile(dir / "a.tmp"), ToBytes("keep"));
  EXPECT_EQ(ReadFile(dir / "A.TMP"), ToBytes("keep"));
}

TEST_F(LZFiles, MissingSourceIsLookedForUnderItsCompressedName) {
  // X.HEX itself doesn't exist, so X.HE~ is opened in its place. The member found must store the
  // name that was asked for, and letter case doesn't count: x.hex matches X.HEX.
  WriteMember(dir / "X.HE~", hex, "x.hex");
  EXPECT_EQ(LZDecompressFile(dir / "X.HEX", dir / "out", nullptr, nullptr),
            static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "out"), hex);

  // The compressed form is the destination: expanding would destroy it.
  const Bytes member = ReadFile(dir / "X.HE~");
  // The names the caller gives differ, and only after the switch to the compressed name are source
  // and destination one file. The comparison therefore has to cover the file really opened.
  EXPECT_EQ(MessageOf([&] { LZDecompressFile(dir / "X.HEX", dir / "X.HE~", nullptr, nullptr); }),
            "File " + (dir / "X.HE~") + " specified for both Input and Output");
  EXPECT_EQ(ReadFile(dir / "X.HE~"), member);

  // Y.HE~ is a proper member but stores another file's name, so it isn't taken for Y.HEX. The
  // message gives the stored name.
  WriteMember(dir / "Y.HE~", hex, "OTHER.HEX");
  EXPECT_EQ(MessageOf([&] { LZDecompressFile(dir / "Y.HEX", dir / "out", nullptr, nullptr); }),
            "Wrong compressed file: OTHER.HEX");
  // A plain file under the compressed name stores no name, so the message gives its path instead.
  WriteFile(dir / "Z.HE~", ToBytes("plain"));
  EXPECT_EQ(MessageOf([&] { LZDecompressFile(dir / "Z.HEX", dir / "out", nullptr, nullptr); }),
            "Wrong compressed file: " + (dir / "Z.HE~"));
  // With neither W.HEX nor W.HE~ there, the error comes from the file layer and not from the
  // checks of the names.
  EXPECT_THROW(LZDecompressFile(dir / "W.HEX", dir / "out", nullptr, nullptr), EInOutError);
}

TEST_F(LZFiles, ObjectDerivesTheDestinationFromTheStoredName) {
  WriteMember(dir / "X.HE~", hex, "X.HEX");
  // With no source there is nothing to do: both calls return -100, the same as for a kept
  // destination, and raise nothing.
  LZObj nothing("", "");
  EXPECT_EQ(nothing.Decompress(), -100);
  EXPECT_EQ(nothing.Compress(), -100);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"X.HE~"});

  // With an empty destination the stored name is used, in the folder of the member and not in the
  // current one.
  LZObj by_name(dir / "X.HE~", "");
  EXPECT_EQ(by_name.Decompress(), static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "X.HEX"), hex);
  EXPECT_EQ(ModificationTime(dir / "X.HEX"), LocalTime(1998, 2, 17, 14, 11, 56));

  // Asked for by its expanded name, the member is found under its compressed one.
  ASSERT_TRUE(platform::DeleteFile(dir / "X.HEX"));
  // Two steps meet here: the source falls back to X.HE~, and the destination derived from its
  // stored name is the very X.HEX that was asked for.
  EXPECT_EQ(LZObj(dir / "X.HEX", "").Decompress(), static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "X.HEX"), hex);

  // A plain file stores its own name.
  WriteFile(dir / "plain.txt", ToBytes("text"));
  // The derived destination is then the source itself, and the check for one file in both places
  // refuses it.
  EXPECT_EQ(MessageOf([&] { LZObj(dir / "plain.txt", "").Decompress(); }),
            "File " + (dir / "plain.txt") + " specified for both Input and Output");

  // A stored name whose length byte runs past its field is cut to the field's 12 characters.
  Bytes long_name = WriteMember(dir / "L.HE~", hex, "ABCDEFGHIJKL");
  // The name takes bytes 1 to 12. Reading 40 characters would draw the header's other fields and
  // part of the stream into the file name.
  long_name[0] = 40;
  WriteFile(dir / "L.HE~", long_name);
  EXPECT_EQ(StoredFileName(dir / "L.HE~"), "ABCDEFGHIJKL");
  EXPECT_EQ(LZObj(dir / "L.HE~", "").Decompress(), static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "ABCDEFGHIJKL"), hex);
}

// A stored name is Windows-1252: its bytes 128 to 255 are characters and the file gets the
// name in UTF-8; a path, a control character or a leading dot is refused.
TEST_F(LZFiles, OnlyPlainStoredNamesNameTheDestination) {
  // The member lies one folder down so that a name such as ../evil.hex, if it were followed, would
  // create a file in the folder above, where the listing shows it.
  ASSERT_EQ(::mkdir((dir / "inner").c_str(), 0700), 0);
  const struct {
    // A std::string and not a char pointer, because one of the names holds a NUL in its middle.
    std::string name;
    bool plain;
    std::string on_disk;  // the destination's name (UTF-8), for a plain one
  } cases[] = {
      {"../evil.hex", false, ""},
      {"sub/x.hex", false, ""},
      {"a\\b.hex", false, ""},
      {"c:x.hex", false, ""},
      {"\xe4/x.hex", false, ""},
      {".", false, ""},
      {"..", false, ""},
      {".bashrc", false, ""},
      {".\xe4x.hex", false, ""},
      {"\x1b[2Jx.hex", false, ""},
      {"a\nb.hex", false, ""},
      {"x\x7f.hex", false, ""},
      {"x\x81.hex", false, ""},  // the five codes Windows-1252 leaves unassigned: C1 controls
      {"x\x8d.hex", false, ""},
      {"x\x8f.hex", false, ""},
      {"x\x90.hex", false, ""},
      {"x\x9d.hex", false, ""},
      {std::string("A\0B.HEX", 7), false, ""},
      {"AK_ZAN_K.HEX", true, "AK_ZAN_K.HEX"},
      {"my image.h", true, "my image.h"},
      {"x.hex.", true, "x.hex."},
      {"-~!#$%&@+=,", true, "-~!#$%&@+=,"},
      {"caf\xe9.hex", true, "caf\xc3\xa9.hex"},
      {"Ger\xe4t.hex", true, "Ger\xc3\xa4t.hex"},
      {"\x80\x9f\xa0\xff.h", true, "\xe2\x82\xac\xc5\xb8\xc2\xa0\xc3\xbf.h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    // An empty answer means the name may be used; otherwise the answer is the reason for refusing
    // it.
    EXPECT_EQ(StoredNameProblem(c.name).empty(), c.plain);
    // The name as the header stores it, written by hand: MemberHeader would stop at a NUL.
    Bytes member = WriteMember(dir / "inner/M.HE~", hex, "NAME");
    member[0] = static_cast<std::uint8_t>(c.name.size());
    // Only the bytes of the new name are overwritten, and the length byte set before cuts off what
    // is left of the old one. A case must not be longer than 12 bytes, or it would run into the
    // next header field.
    std::copy(c.name.begin(), c.name.end(), member.begin() + 1);
    WriteFile(dir / "inner/M.HE~", member);
    if (c.plain) {
      EXPECT_EQ(LZObj(dir / "inner/M.HE~", "").Decompress(), static_cast<std::int32_t>(hex.size()));
      EXPECT_EQ(ListFolder(dir / "inner"), Sorted({"M.HE~", c.on_disk}));
      EXPECT_EQ(ReadFile(dir / "inner" + ("/" + c.on_disk)), hex);
      // Removed so that the next round starts with the member alone, which the listings rely on.
      ASSERT_TRUE(platform::DeleteFile(dir / "inner" + ("/" + c.on_disk)));
      continue;
    }
    // The refusal has to come before any file is created. Both folders are listed, because a
    // wrongly followed name could end up in either.
    EXPECT_THROW(LZObj(dir / "inner/M.HE~", "").Decompress(), EQuarnLZStoredName);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"inner"});
    EXPECT_EQ(ListFolder(dir / "inner"), std::vector<std::string>{"M.HE~"});
    // With a destination named by the caller the stored name plays no part.
    EXPECT_EQ(LZObj(dir / "inner/M.HE~", dir / "inner/ok").Decompress(),
              static_cast<std::int32_t>(hex.size()));
    ASSERT_TRUE(platform::DeleteFile(dir / "inner/ok"));
  }
  // Two of these show the order of the checks: .. also starts with a dot but is reported as a
  // path, while .x gets the message about the dot.
  EXPECT_EQ(StoredNameProblem(""), "it is empty");
  EXPECT_EQ(StoredNameProblem("a/b"), "it must not hold a path");
  EXPECT_EQ(StoredNameProblem(".."), "it must not hold a path");
  EXPECT_EQ(StoredNameProblem(".x"), "it must not start with a dot");
  EXPECT_EQ(StoredNameProblem("x\x90"), "it must not hold control characters");
}

// A file name of this system (UTF-8) is stored in Windows-1252, so that the member expands to the
// same name; one the code page cannot write is stored as it is.
TEST_F(LZFiles, StoredNameGoesToWindows1252AndBack) {
  // The third name is converted first and cut to 12 characters afterwards: four letters of one
  // byte each, then eight more characters. Cutting the UTF-8 form, where those letters take two
  // bytes each, would keep fewer.
  const struct {
    std::string file;
    std::string stored;
  } cases[] = {
      {"Ger\xc3\xa4t.hex", "Ger\xe4t.hex"},
      {"\xe2\x82\xac-image.hex", "\x80-image.hex"},
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f-long-name.hex", "\xe4\xf6\xfc\xdf-long-na"},
      {"\xe6\x97\xa5.hex", "\xe6\x97\xa5.hex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.file));
    ASSERT_EQ(::mkdir((dir / "round").c_str(), 0700), 0);
    WriteFile(dir / "round" + ("/" + c.file), hex);
    ASSERT_GT(LZObj(dir / "round" + ("/" + c.file), dir / "round/M.HE~").Compress(), 0);
    EXPECT_EQ(StoredFileName(dir / "round/M.HE~"), c.stored);
    // The source has to go, so that the file found afterwards can only come from the member.
    ASSERT_TRUE(platform::DeleteFile(dir / "round" + ("/" + c.file)));
    EXPECT_EQ(LZObj(dir / "round/M.HE~", "").Decompress(), static_cast<std::int32_t>(hex.size()));
    // The last name was stored as its UTF-8 bytes, and expanding reads them as Windows-1252 like
    // any stored name. That is why the expected name is worked out from the stored form and not
    // from the first file name.
    EXPECT_EQ(ListFolder(dir / "round"), Sorted({"M.HE~", platform::Win1252ToUtf8(c.stored)}));
    // The whole folder is removed, since mkdir at the top of the next round fails if it still
    // exists.
    std::filesystem::remove_all(std::string(dir / "round"));
  }
}

TEST_F(LZFiles, AFailureAfterTheDestinationExistsStillFinishesIt) {
  WriteMember(dir / "X.HE~", RandomBytes(100000, 8), "X.HEX");
  std::vector<std::int32_t> counts;
  const TLZReportProc failing = [&](TLZReportRec&, std::int32_t count) {
    counts.push_back(count);
    // The hook gives up at the first full block, which is already written by then. The data would
    // fill three more, so the file ends at 32000 bytes.
    if (count == 32000) {
      throw std::runtime_error("stop");
    }
  };
  EXPECT_THROW(LZDecompressFile(dir / "X.HE~", dir / "out", nullptr, failing), std::runtime_error);
  // The closing report reaches the same hook while its own exception is on the way out. It returns
  // normally for -2, so the first error is the one the caller sees.
  EXPECT_EQ(counts, (std::vector<std::int32_t>{-1, 32000, -2}));
  EXPECT_EQ(ReadFile(dir / "out").size(), 32000U);
  // The stored date is set even on the partial file, so a date that looks right doesn't prove that
  // the file is whole.
  EXPECT_EQ(ModificationTime(dir / "out"), LocalTime(1998, 2, 17, 14, 11, 56));
}

TEST_F(LZFiles, DestinationLinksAreNotFollowed) {
  WriteMember(dir / "X.HE~", hex, "X.HEX");
  WriteFile(dir / "target", ToBytes("target"));
  // The link lies exactly where the stored name will lead, and it points to a file the member has
  // nothing to do with.
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "X.HEX").c_str()), 0);
  // This holds without a query hook, when an ordinary existing file would simply be overwritten.
  EXPECT_THROW(LZObj(dir / "X.HE~", "").Decompress(), EInOutError);
  EXPECT_EQ(ReadFile(dir / "target"), ToBytes("target"));
}

TEST_F(LZFiles, CompressMakesAMemberThatExpandsBack) {
  WriteFile(dir / "firmware_image.hex", hex);
  SetTime(dir / "firmware_image.hex", LocalTime(2003, 7, 1, 8, 30, 4));
  Reports reports;
  const std::int32_t result =
      LZCompressFile(dir / "firmware_image.hex", dir / "member", nullptr, reports.Hook());
  const Bytes member = ReadFile(dir / "member");
  EXPECT_EQ(result, static_cast<std::int32_t>(member.size()));
  HeaderBytes head{};
  // Just the 43 bytes of the header are copied out for decoding; the rest of the member is the
  // stream.
  std::copy(member.begin(), member.begin() + kHeaderSize, head.begin());
  const TLZHeader header = TLZHeader::Decode(head);
  // The 18 characters of the name are cut to the 12 the field holds, so the extension is lost.
  // Expanding this member without naming a destination would create firmware_ima.
  EXPECT_EQ(header.FileName, "firmware_ima");
  EXPECT_EQ(header.UncompressedSize, static_cast<std::int32_t>(hex.size()));
  // The result counts the whole member file, while the header's compressed size counts the stream
  // alone.
  EXPECT_EQ(header.CompressedSize, result - kHeaderSize);
  EXPECT_EQ(header.FileDate, static_cast<std::uint32_t>(FileDateOf(dir / "firmware_image.hex")));
  EXPECT_EQ(header.Version, "0");
  EXPECT_EQ(header.Signature, "aQuarnM#");
  EXPECT_EQ(ModificationTime(dir / "member"), LocalTime(2003, 7, 1, 8, 30, 4));
  EXPECT_EQ(reports.counts.front(), -1);
  // -1 stands for a size that isn't there, which keeps it apart from an existing but empty file.
  EXPECT_EQ(reports.records.front().StoredSize, -1) << "the destination did not exist";
  EXPECT_EQ(reports.records.front().FileName, dir / "firmware_image.hex");

  EXPECT_EQ(LZDecompressFile(dir / "member", dir / "back", nullptr, nullptr),
            static_cast<std::int32_t>(hex.size()));
  EXPECT_EQ(ReadFile(dir / "back"), hex);

  // A member is copied unchanged, not compressed a second time.
  EXPECT_EQ(LZCompressFile(dir / "member", dir / "again", nullptr, nullptr), result);
  // Compressing checks for a member first. Without that check the copy would need expanding twice.
  EXPECT_EQ(ReadFile(dir / "again"), member);

  // The automatic name.
  EXPECT_EQ(LZObj(dir / "firmware_image.hex", "").Compress(), result);
  // The automatic name comes from the source's path with its last character replaced, so .hex
  // becomes .he~. The stored name, cut as above, plays no part in it.
  EXPECT_EQ(ReadFile(dir / "firmware_image.he~"), member);
}

TEST_F(LZFiles, CompressReportsWhatItReads) {
  WriteFile(dir / "data", RandomBytes(64000, 6));
  Reports reports;
  LZCompressFile(dir / "data", dir / "member", nullptr, reports.Hook());
  // The blocks are counted as they are read, not as they are written: random data gives a stream
  // of another size, yet the counts add up to 64000. The 0 is the read that finds the end of the
  // input.
  EXPECT_EQ(reports.counts, (std::vector<std::int32_t>{-1, 32000, 32000, 0, -2}));
  EXPECT_EQ(reports.records.front().UncompressedSize, 64000);
}

TEST_F(LZFiles, CompressGoesOnOnlyWhenTheQueryAnswersOne) {
  WriteFile(dir / "data", hex);
  // 1 comes last, after the answers that must leave the old file alone. Here 5 keeps it, whereas
  // expanding takes an answer it doesn't know as leave to overwrite.
  for (const std::uint8_t answer : {0, 2, 5, 1}) {
    SCOPED_TRACE(static_cast<int>(answer));
    WriteFile(dir / "member", ToBytes("old"));
    TLZReportRec seen;
    const std::int32_t result = LZCompressFile(
        dir / "data", dir / "member",
        [&](TLZReportRec& rec, const std::string&) {
          // Copied, because the record is only lent to the hook for the length of the call.
          seen = rec;
          return answer;
        },
        nullptr);
    // In the question the stored size is that of the source file, not the 3 bytes of the old
    // destination.
    EXPECT_EQ(seen.StoredSize, static_cast<std::int32_t>(hex.size()));
    if (answer == 1) {
      EXPECT_GT(result, 0);
      const Bytes member = ReadFile(dir / "member");
      // The stream starts after the header, so the header has to be skipped before decoding.
      EXPECT_EQ(DecodeInMemory(Bytes(member.begin() + kHeaderSize, member.end())), hex);
    } else {
      EXPECT_EQ(result, -100);
      EXPECT_EQ(ReadFile(dir / "member"), ToBytes("old"));
    }
  }
}

TEST(CompressedFileName, ReplacesTheLastCharacterOfTheExtension) {
  // Only a dot in the last part of the path counts, and the slash, the backslash and the colon all
  // end a part: C:\T.D\A gets a new extension. A name without an extension, or with an empty one,
  // gets .~ and a one-letter extension is replaced whole. A leading dot counts as the start of an
  // extension, so .profile becomes .profil~.
  const std::pair<const char*, const char*> cases[] = {
      {"A.HEX", "A.HE~"},
      {"A.B", "A.~"},
      {"A", "A.~"},
      {"A.", "A.~"},
      {"/t/x.d/file", "/t/x.d/file.~"},
      {"C:\\T\\A.TMP", "C:\\T\\A.TM~"},
      {"C:\\T.D\\A", "C:\\T.D\\A.~"},
      {"a.b:c", "a.b:c.~"},
      {"/p/.profile", "/p/.profil~"},
      {"x.tar.gz", "x.tar.g~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompressedFileName(c.first), c.second) << c.first;
  }
}

TEST(FileInfo, MissingFiles) {
  TempDir dir;
  // A missing file has the date 0 and raises nothing, unlike the size and the stored name. A
  // caller who needs to know whether the file exists can't leave it to this call.
  EXPECT_EQ(FileDateOf(dir / "none"), 0);
  EXPECT_THROW(FileSizeOf(dir / "none"), EInOutError);
  EXPECT_THROW(StoredFileName(dir / "none"), EInOutError);
  WriteFile(dir / "plain", ToBytes("x"));
  // A file without a header answers with the path it was asked by, folder included, not with the
  // bare name.
  EXPECT_EQ(StoredFileName(dir / "plain"), dir / "plain");
  // The answer for a file without version information is the same text the members above carry in
  // their header.
  EXPECT_EQ(GetFileVersionString(dir / "plain"), "0");
}

}  // namespace
}  // namespace zan::lz::test
