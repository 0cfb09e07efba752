// Expanding a member into the file it was made from, or copying a plain file unchanged.

#include <algorithm>
#include <exception>

#include "lz/engine.h"
#include "lz/finish.h"
#include "lz/names.h"
#include "platform/code_page.h"
#include "platform/file_identity.h"

namespace zan::lz {

namespace {

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

}  // namespace

// Returns the reason a stored name is refused, or an empty string when it may be used. It takes
// the raw Windows-1252 bytes, so it has to run before the name is converted to UTF-8.
std::string StoredNameProblem(const std::string& stored) {
  if (stored.empty()) {
    return "it is empty";
  }
  if (stored == "." || stored == "..") {
    return "it must not hold a path";
  }
  for (const char c : stored) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass for a control character
    // without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || platform::IsUnassignedWin1252(byte)) {
      return "it must not hold control characters";
    }
    if (c == '/' || c == '\\' || c == ':') {
      return "it must not hold a path";
    }
  }
  // Comes after the path tests, so ".." and "../x" are reported as paths and only a name like
  // ".profile" gets this answer.
  if (stored[0] == '.') {
    return "it must not start with a dot";
  }
  return std::string();
}

// Comparing absolute paths also works when dest does not exist yet; SameExistingFile adds the case
// of one existing file reached by two different paths.
void CheckNotSameFile(const std::string& source, const std::string& dest) {
  const std::string src = platform::AbsolutePath(source);
  if (src == platform::AbsolutePath(dest) || platform::SameExistingFile(source, dest)) {
    throw EQuarnLZCompress("File " + src + " specified for both Input and Output");
  }
}

// An existing source is returned as it is. Otherwise the compressed name is tried, and accepted
// only if the name stored there matches the requested file name, ignoring case; a different name
// throws.
std::string LZResolveSource(const std::string& source) {
  if (platform::FileExists(source)) {
    return source;
  }
  std::string compressed = CompressedFileName(source);
  bool is_member = false;
  std::string stored = ReadStoredName(compressed, is_member);
  if (is_member) {
    stored = platform::Win1252ToUtf8(stored);  // compared with a name of this system
  }
  if (!EqualIgnoringCase(platform::FileNamePart(stored), platform::FileNamePart(source))) {
    throw EQuarnLZCompress("Wrong compressed file: " + stored);
  }
  return compressed;
}

// Gives the resolved source and a destination in the same folder, named after the stored name: a
// member in /a that stores "b.txt" goes to /a/b.txt. An empty dest means that no name was found,
// and the caller must check for it.
LZAutoNames LZDecompressAutoNames(const std::string& source) {
  LZAutoNames names;
  names.source = LZResolveSource(source);
  bool is_member = false;
  const std::string stored = ReadStoredName(names.source, is_member);
  if (stored.empty()) {
    return names;
  }
  // Only a member's name comes from the file's contents, so only that one is checked before it
  // becomes part of a path.
  if (is_member) {
    const std::string problem = StoredNameProblem(stored);
    if (!problem.empty()) {
      throw EQuarnLZStoredName("Unsafe file name " + Quoted(platform::Win1252ToUtf8(stored)) +
                               " stored in " + names.source + ": " + problem);
    }
  }
  names.source = platform::AbsolutePath(names.source);
  // A member stores its name in Windows-1252; the file system's names are UTF-8.
  names.dest = platform::DirectoryPart(names.source) +
               platform::FileNamePart(is_member ? platform::Win1252ToUtf8(stored) : stored);
  // A plain file stores its own name.
  CheckNotSameFile(names.source, names.dest);
  return names;
}

// Returns the bytes written for a member, MyFCopy's result for a plain file, or -100 when the
// query answers 0. An answer of 2 throws EAbort, and any other goes on to overwrite.
std::int32_t LZDecompressFile(const std::string& source, const std::string& dest,
                              const TLZQueryProc& query, const TLZReportProc& report) {
  LZEngine engine;
  if (source.empty() || dest.empty()) {
    throw EQuarnLZCompress("Invalid parameters to LZ function");
  }
  const std::string dst = platform::AbsolutePath(dest);
  CheckNotSameFile(source, dst);
  // The compressed form must not be the destination either: creating it would destroy it.
  std::string src = platform::AbsolutePath(LZResolveSource(platform::AbsolutePath(source)));
  CheckNotSameFile(src, dst);

  const auto source_date = static_cast<std::uint32_t>(FileDateOf(src));
  platform::File in_file = platform::File::OpenRead(src);
  HeaderBytes header_bytes{};
  const bool is_member = IsLZMember(in_file, header_bytes);
  TLZHeader header = TLZHeader::Decode(header_bytes);

  TLZReportRec rec;
  // Both helpers capture by reference and set everything but FileName, which differs between the
  // query's record and the report's.
  const auto fill_from_header = [&] {
    rec.StoredSize = header.CompressedSize;
    rec.UncompressedSize = header.UncompressedSize;
    rec.FileDate = static_cast<std::int32_t>(header.FileDate);
    rec.Version = header.Version;
  };
  const auto fill_from_plain = [&](const std::string& version) {
    rec.StoredSize = rec.UncompressedSize = FileSizeOf(src);
    rec.FileDate = static_cast<std::int32_t>(source_date);
    rec.Version = version;
  };

  if (platform::FileExists(dst)) {
    if (is_member) {
      rec.FileName = header.FileName;
      fill_from_header();
    } else {
      rec.FileName = src;
      fill_from_plain(GetFileVersionString(src));
    }
    if (query) {
      const std::uint8_t answer = query(rec, dst);
      if (answer == 0) {
        return -100;
      }
      if (answer == 2) {
        throw EAbort();
      }
    }
  }

  // The query was shown the source's name; the reports name the destination, so the record is
  // built afresh.
  rec = TLZReportRec();
  rec.FileName = dst;
  if (is_member) {
    fill_from_header();
  } else {
    fill_from_plain("0");
  }
  engine.ReportRec = rec;

  platform::File out_file = platform::File::Create(dst);
  std::int32_t result = 0;
  try {
    if (report) {
      report(rec, -1);
    }
    engine.ReportProc = report;
    if (!is_member) {
      // A plain file has no header date, and both finishing calls below take the date from header,
      // so the source's own date is put there first.
      header.FileDate = source_date;
      result = MyFCopy(engine, in_file, out_file, true);
    } else {
      engine.StartCoding();
      // The member test leaves the file position where it was, so the header has to be skipped
      // here or it would be decoded as stream data.
      in_file.Seek(kHeaderSize, platform::Whence::kBegin);
      engine.ReportOnWrite = true;
      // Expanding stops at the size the header gives: a damaged stream cannot fill the disk.
      engine.OutLimit = std::max<std::int64_t>(0, header.UncompressedSize);
      engine.InFile = &in_file;
      engine.OutFile = &out_file;
      // LZDecode takes a negative OutLimit as no bound, which is why the size was raised to at
      // least 0: with a header size of -1, the first byte put out already throws EQuarnLZError.
      LZDecode(engine);
      result = engine.BytesWritten;
    }
  } catch (...) {
    FinishDestinationAfterFailure(out_file, header.FileDate, report, rec);
    throw;
  }
  FinishDestination(out_file, header.FileDate, report, rec);
  return result;
}

// Returns 0 without writing anything when source is empty or no stored name was found. The source
// passed on is already resolved, so LZDecompressFile finds it under that name and uses it
// directly.
std::int32_t LZDecompressAuto(const std::string& source, const TLZQueryProc& query,
                              const TLZReportProc& report) {
  if (source.empty()) {
    return 0;
  }
  const LZAutoNames names = LZDecompressAutoNames(source);
  if (names.dest.empty()) {
    return 0;
  }
  return LZDecompressFile(names.source, names.dest, query, report);
}

}  // namespace zan::lz
