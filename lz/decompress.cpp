// Expanding a member into the file it was made from, or copying a plain file unchanged.

#include <exception>

#include "lz/engine.h"
#include "lz/finish.h"
#include "lz/names.h"

namespace zan::lz {

namespace {

std::string SameFileMessage(const std::string& path) {
  return "File " + path + " specified for both Input and Output";
}

// A member's stored name becomes a file next to the member: it must be a plain name.
void CheckStoredName(const std::string& stored, const std::string& source) {
  if (stored.find_first_of(std::string("/\\:\0", 4)) != std::string::npos || stored == "." ||
      stored == "..") {
    throw EQuarnLZCompress("Unsafe file name \"" + stored + "\" stored in " + source +
                           ": a stored name must not hold a path");
  }
}

}  // namespace

std::int32_t LZDecompressFile(const std::string& source, const std::string& dest,
                              const TLZQueryProc& query, const TLZReportProc& report) {
  LZEngine engine;
  if (source.empty() || dest.empty()) {
    throw EQuarnLZCompress("Invalid parameters to LZ function");
  }
  std::string src = platform::AbsolutePath(source);
  const std::string dst = platform::AbsolutePath(dest);
  if (EqualIgnoringCase(src, dst)) {
    throw EQuarnLZCompress(SameFileMessage(src));
  }

  if (!platform::FileExists(src)) {
    const std::string asked = src;
    src = CompressedFileName(src);
    const std::string stored = StoredFileName(src);
    if (!EqualIgnoringCase(platform::FileNamePart(stored), platform::FileNamePart(asked))) {
      throw EQuarnLZCompress("Wrong compressed file: " + stored);
    }
    // The compressed form must not be the destination either: creating it would destroy it.
    if (EqualIgnoringCase(src, dst)) {
      throw EQuarnLZCompress(SameFileMessage(src));
    }
  }

  const auto source_date = static_cast<std::uint32_t>(FileDateOf(src));
  platform::File in_file = platform::File::OpenRead(src);
  HeaderBytes header_bytes{};
  const bool is_member = IsLZMember(in_file, header_bytes);
  TLZHeader header = TLZHeader::Decode(header_bytes);

  TLZReportRec rec;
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
      header.FileDate = source_date;
      result = MyFCopy(engine, in_file, out_file, true);
    } else {
      engine.StartCoding();
      in_file.Seek(kHeaderSize, platform::Whence::kBegin);
      engine.ReportOnWrite = true;
      engine.InFile = &in_file;
      engine.OutFile = &out_file;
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

std::int32_t LZDecompressAuto(const std::string& source, const TLZQueryProc& query,
                              const TLZReportProc& report) {
  if (source.empty()) {
    return 0;
  }
  std::string src = source;
  std::string stored;
  bool is_member = false;
  if (!platform::FileExists(src)) {
    const std::string asked = src;
    src = CompressedFileName(src);
    stored = ReadStoredName(src, is_member);
    if (!EqualIgnoringCase(platform::FileNamePart(stored), platform::FileNamePart(asked))) {
      throw EQuarnLZCompress("Wrong compressed file: " + stored);
    }
  } else {
    stored = ReadStoredName(src, is_member);
  }
  if (stored.empty()) {
    return 0;
  }
  if (is_member) {
    CheckStoredName(stored, src);
  }
  stored = platform::FileNamePart(stored);

  src = platform::AbsolutePath(src);
  if (EqualIgnoringCase(platform::FileNamePart(src), stored)) {
    throw EQuarnLZCompress(SameFileMessage(src));
  }
  return LZDecompressFile(src, platform::DirectoryPart(src) + stored, query, report);
}

}  // namespace zan::lz
