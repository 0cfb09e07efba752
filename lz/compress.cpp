// Making a member from a plain file; a file that already is a member is copied unchanged.

#include "lz/engine.h"
#include "lz/finish.h"
#include "platform/code_page.h"

namespace zan::lz {

namespace {

// Always writes from offset 0, so a second call replaces the first header in place. It leaves the
// position just behind the header, which is where the stream must begin.
void WriteHeader(platform::File& file, const TLZHeader& header) {
  const HeaderBytes bytes = header.Encode();
  file.Seek(0, platform::Whence::kBegin);
  file.Write(bytes.data(), bytes.size());
}

}  // namespace

// Returns the size of the stream without its header, as adjusted by AddToTotal, or what MyFCopy
// returns for a copied member. It returns -100, with dest untouched, when the query answers
// anything but 1; without a query an existing dest is overwritten.
std::int32_t LZCompressFile(const std::string& source, const std::string& dest,
                            const TLZQueryProc& query, const TLZReportProc& report) {
  LZEngine engine;
  if (source.empty() || dest.empty()) {
    throw EQuarnLZCompress("Invalid parameters to LZ function");
  }
  // One file under two names ("./a", a hard link, a linked folder) is still one file.
  CheckNotSameFile(source, dest);

  TLZReportRec rec;
  rec.FileName = source;
  rec.UncompressedSize = FileSizeOf(source);
  rec.FileDate = FileDateOf(source);
  rec.Version = GetFileVersionString(source);
  if (platform::FileExists(dest)) {
    rec.StoredSize = rec.UncompressedSize;
    if (query && query(rec, dest) != 1) {
      return -100;
    }
  } else {
    rec.StoredSize = -1;
  }
  engine.ReportRec = rec;

  platform::File in_file = platform::File::OpenRead(source);
  HeaderBytes header_bytes{};
  const bool is_member = IsLZMember(in_file, header_bytes);
  TLZHeader header = TLZHeader::Decode(header_bytes);

  // Created only after the same-file check, the query and the opening of the source, so a refusal
  // or an unreadable source leaves an existing dest as it was.
  platform::File out_file = platform::File::Create(dest);
  std::int32_t result = 0;
  try {
    if (report) {
      report(rec, -1);
    }
    engine.ReportProc = report;
    if (is_member) {
      result = MyFCopy(engine, in_file, out_file, false);
    } else {
      // For a plain file the decoded header is only its first bytes read as fields, so none of it
      // may be kept.
      header = TLZHeader();
      // Stored in Windows-1252, as members store names, when the code page has its characters.
      const std::string name = platform::FileNamePart(source);
      // The cut counts bytes after the conversion: "longfilename.txt" is stored as "longfilename".
      header.FileName = platform::Utf8ToWin1252(name).value_or(name).substr(0, 12);
      header.UncompressedSize = rec.UncompressedSize;
      header.FileDate = static_cast<std::uint32_t>(rec.FileDate);
      header.Version = rec.Version.substr(0, 8);
      if (header.Version.empty()) {
        header.Version = "0";
      }
      // Holds the header's place while CompressedSize is still unknown; the stream goes behind it,
      // and the second WriteHeader fills in the size.
      WriteHeader(out_file, header);

      engine.StartCoding();
      engine.ReportOnWrite = false;
      engine.InFile = &in_file;
      engine.OutFile = &out_file;
      LZEncode(engine);

      header.CompressedSize = engine.BytesWritten;
      WriteHeader(out_file, header);
      result = header.CompressedSize;
      AddToTotal(result, kHeaderSize);
    }
  } catch (...) {
    FinishDestinationAfterFailure(out_file, header.FileDate, report, rec);
    throw;
  }
  FinishDestination(out_file, header.FileDate, report, rec);
  return result;
}

std::int32_t LZCompressAuto(const std::string& source, const TLZQueryProc& query,
                            const TLZReportProc& report) {
  return LZCompressFile(source, CompressedFileName(source), query, report);
}

}  // namespace zan::lz
