/*
 * Checks which Intel HEX texts CheckIntelHex accepts and which it refuses. An accepted text gives
 * a record count and notes on harmless oddities, each with a first line and a number of lines; a
 * refused one gives the first bad line and a reason. The cases are put together from three sound
 * records, so each departs from a good file in a known place.
 */
#include "payload/intel_hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zan {
namespace {

// The last byte brings the sum of the record to zero modulo 256: 04 + 01 + 02 + 03 + 04 is 0E, and
// 100 - 0E is F2, in hexadecimal.
const std::string kData = ":0400000001020304F2";  // four data bytes at 0000
const std::string kSegment = ":020000040001F9";   // extended linear address 0001
const std::string kEnd = ":00000001FF";

using Kind = IntelHexNote::Kind;

struct ExpectedNote {
  Kind kind;
  std::size_t first_line;
  std::size_t lines;
};

// Keeps the order of the notes, so the cases fix that order as well.
std::vector<ExpectedNote> NotesOf(const IntelHexCheck& check) {
  std::vector<ExpectedNote> notes;
  for (const IntelHexNote& note : check.notes) {
    notes.push_back({note.kind, note.first_line, note.lines});
  }
  return notes;
}

// Lets the test framework compare whole vectors of notes; it must stay in the namespace of
// ExpectedNote to be found.
bool operator==(const ExpectedNote& a, const ExpectedNote& b) {
  return a.kind == b.kind && a.first_line == b.first_line && a.lines == b.lines;
}

// The test framework calls this by its name to print a note in a failure message.
void PrintTo(const ExpectedNote& note, std::ostream* out) {
  *out << IntelHexNoteText(note.kind) << " from line " << note.first_line << " on " << note.lines
       << " line(s)";
}

// What the boot loader passes over is accepted, each kind noted with its first line and count.
TEST(IntelHex, AcceptsWhatTheBootLoaderSkips) {
  const struct {
    const char* what;
    std::string text;
    std::size_t records;
    std::vector<ExpectedNote> notes;
  } cases[] = {
      {"CR LF line ends", kSegment + "\r\n" + kData + "\r\n" + kEnd + "\r\n", 3, {}},
      {"no line end after the end record", kData + "\r\n" + kEnd, 2, {}},
      {"lower-case digits", ":0400000001020304f2\r\n:00000001ff\r\n", 2, {}},
      {"LF-only line ends",
       kSegment + "\n" + kData + "\n" + kEnd + "\n",
       3,
       {{Kind::kBareLineFeed, 1, 3}}},
      {"mixed line ends",
       kSegment + "\n" + kData + "\r\n" + kEnd,
       3,
       {{Kind::kBareLineFeed, 1, 1}}},
      {"blank lines between records",
       "\r\n" + kData + "\r\n\r\n \t\r\n" + kEnd + "\r\n",
       2,
       {{Kind::kBlankLine, 1, 3}}},
      {"spaces and tabs at a line's end",
       kData + "  \r\n" + kSegment + "\t\r\n" + kEnd + " \t",
       3,
       {{Kind::kTrailingBlanks, 1, 3}}},
      {"blank lines after the end record",
       kData + "\r\n" + kEnd + "\r\n\r\n\r\n",
       2,
       {{Kind::kAfterEnd, 3, 2}}},
      {"a Ctrl-Z on a line of its own",
       kData + "\r\n" + kEnd + "\r\n\x1A",
       2,
       {{Kind::kAfterEnd, 3, 1}}},
      {"a Ctrl-Z behind the end record",
       kData + "\r\n" + kEnd + "\x1A\r\n",
       2,
       {{Kind::kAfterEnd, 2, 1}}},
      {"blank lines, a Ctrl-Z and a line end",
       kData + "\r\n" + kEnd + "\r\n\r\n\x1A\r\n",
       2,
       {{Kind::kAfterEnd, 3, 2}}},
      {"all of it",
       kData + " \n\n" + kEnd + "\n\n\x1A",
       2,
       {{Kind::kBlankLine, 2, 1},
        {Kind::kTrailingBlanks, 1, 1},
        {Kind::kBareLineFeed, 1, 4},
        {Kind::kAfterEnd, 4, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const IntelHexCheck check = CheckIntelHex(c.text);
    // Stops at a refusal, since the count and the notes are of interest for an accepted text.
    ASSERT_TRUE(check.ok) << check.line << ": " << check.reason;
    EXPECT_EQ(check.records, c.records);
    EXPECT_EQ(NotesOf(check), c.notes);
  }
}

// A damaged record, a missing end record or text behind it is refused with the first bad line
// and what is wrong there.
TEST(IntelHex, RefusesDamageWithLineAndReason) {
  const struct {
    std::string text;
    // Counted from 1. With no end record it is the line after the last line end: one data line
    // gives 2, and a data line with two blank ones gives 4.
    std::size_t line;
    // Just a part of the message is given. Records meant to break the length or type rule carry a
    // correct checksum, so that rule is what refuses them: 01 + 01 is 02, and its checksum is FE.
    const char* reason;
  } cases[] = {
      // bad characters
      {kData + "\n0400000001020304F2\n" + kEnd, 2, "must begin with ':'"},
      {kData + "\n " + kEnd, 2, "must begin with ':'"},
      {kData + "\n:04000000010203G4F2\n" + kEnd, 2, "unexpected character"},
      {":04000000 01020304F2\n" + kEnd, 1, "unexpected character"},
      {kData + "\r\r\n" + kEnd, 1, "unexpected character"},
      {kData + "\x1A\n" + kEnd, 1, "Ctrl-Z before the end record"},
      // odd digit count
      {":0400000001020304F\n" + kEnd, 1, "odd number of hex digits"},
      // wrong byte count
      {":00000001\n", 1, "too short"},
      {":0500000001020304F2\n" + kEnd, 1, "byte count 05"},
      {":0100000100FE\n", 1, "record type 01 must carry 0"},
      {":03000004000100F8\n" + kEnd, 1, "record type 04 must carry 2"},
      // bad checksum
      {":0400000001020304F3\n" + kEnd, 1, "checksum F3 should be F2"},
      // unknown type
      {":00000006FA\n" + kEnd, 1, "unknown record type 06"},
      // no end record
      {"", 1, "no end record"},
      {kData + "\n", 2, "no end record"},
      {kData + "\r\n\r\n \r\n", 4, "no end record"},
      // text behind the end record
      {kEnd + "\n" + kEnd + "\n", 2, "text after the end record"},
      {kEnd + "\n\n" + kData + "\n", 3, "text after the end record"},
      {kEnd + "\n\x1A" + kData, 2, "text after the end record"},
      {kEnd + "\n\x1A\r\n\x1A", 3, "text after the end record"},
  };
  for (const auto& c : cases) {
    // Prints the text with its control characters escaped, so that line ends and a Ctrl-Z can be
    // seen in a failure.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const IntelHexCheck check = CheckIntelHex(c.text);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.line, c.line);
    EXPECT_NE(check.reason.find(c.reason), std::string::npos) << "gave: " << check.reason;
  }
}

}  // namespace
}  // namespace zan
