// The LZ archive library: members made of a 43-byte header and an LZSS stream over a 4096-byte
// ring, the object class LZObj that expands a member into the file it was made from (or makes a
// member from a plain file), and the file routines behind it. Plain C++, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/file.h"

namespace zan::lz {

constexpr int kHeaderSize = 43;
constexpr int kBlockSize = 32000;  // file traffic goes in blocks of this size
constexpr int kRingSize = 4096;
constexpr int kMaxMatch = 18;
constexpr int kRingStart = kRingSize - kMaxMatch;  // 4078
constexpr int kRingBlockSize = 54304;  // text area of 4113 bytes plus the encoder's tree links
constexpr const char kSignature[] = "aQuarnM#";
constexpr char kCompressedMark = '~';

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

// The decoded member header. Texts are the bytes as stored (Windows-1252).
struct TLZHeader {
  std::string FileName;  // at most 12 characters
  std::int32_t UncompressedSize = 0;
  std::int32_t CompressedSize = 0;
  std::uint32_t FileDate = 0;  // packed DOS date (high 16 bits) and time (low 16 bits)
  std::string Version;         // at most 8 characters
  std::string Signature = kSignature;

  // A length byte larger than its field is cut to the field's width: nothing is read beyond
  // the 43 bytes.
  static TLZHeader Decode(const HeaderBytes& bytes);
  // Texts longer than their field are cut; the bytes behind each text are zero.
  HeaderBytes Encode() const;
};

// What both hooks receive.
struct TLZReportRec {
  std::string Version;
  std::int32_t StoredSize = 0;
  std::int32_t UncompressedSize = 0;
  std::int32_t FileDate = 0;
  std::string FileName;
};

// Overwrite query: 0 skip this file, 1 go on and overwrite, 2 abort the operation.
using TLZQueryProc = std::function<std::uint8_t(TLZReportRec& rec, const std::string& dest)>;
// Progress: -1 once before any data moves, the bytes moved after each block, -2 at the end.
using TLZReportProc = std::function<void(TLZReportRec& rec, std::int32_t count)>;

class EQuarnLZError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EQuarnLZCompress : public EQuarnLZError {
 public:
  using EQuarnLZError::EQuarnLZError;
};
// A member's stored name that cannot serve as the name of a file beside it: the caller has to
// name the destination itself.
class EQuarnLZStoredName : public EQuarnLZCompress {
 public:
  using EQuarnLZCompress::EQuarnLZCompress;
};
class EQuarnLZDebug : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Errors of the file layer pass through as they are.
using EInOutError = platform::FileError;
// The query hook's abort answer.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

class LZObj {
 public:
  LZObj(std::string source_name, std::string dest_name);
  ~LZObj();
  LZObj(const LZObj&) = delete;
  LZObj& operator=(const LZObj&) = delete;

  // -100 when SourceName is empty; otherwise the file routine's result.
  std::int32_t Compress();
  std::int32_t Decompress();

  TLZQueryProc QueryProc;
  TLZReportProc ReportProc;
  std::string SourceName;
  std::string DestName;  // empty: derived from the source
};

std::int32_t LZDecompressFile(const std::string& source, const std::string& dest,
                              const TLZQueryProc& query, const TLZReportProc& report);
std::int32_t LZDecompressAuto(const std::string& source, const TLZQueryProc& query,
                              const TLZReportProc& report);
std::int32_t LZCompressFile(const std::string& source, const std::string& dest,
                            const TLZQueryProc& query, const TLZReportProc& report);
std::int32_t LZCompressAuto(const std::string& source, const TLZQueryProc& query,
                            const TLZReportProc& report);

// The file the decompress routines read for source: source itself, or, when no file of that name
// exists, its compressed name (EQuarnLZCompress "Wrong compressed file: %s" when that holds
// another file). A missing compressed form is found missing when it is opened.
std::string LZResolveSource(const std::string& source);
// The names LZDecompressAuto works with: the file it reads and the destination it derives from
// the stored name, in the source's folder; dest is empty when no name can be derived. Raises
// what LZDecompressAuto raises before it touches a file (EQuarnLZStoredName for a stored name
// that is no plain file name).
struct LZAutoNames {
  std::string source;
  std::string dest;
};
LZAutoNames LZDecompressAutoNames(const std::string& source);
// EQuarnLZCompress "File %s specified for both Input and Output" (source for %s) when the two
// names are one file: the same path, or an existing dest that is the same device and inode as
// source (symbolic links followed). Letter case counts.
void CheckNotSameFile(const std::string& source, const std::string& dest);
// Why a stored name cannot be the name of a file beside its member, or "" when it can: a plain
// file name holds no control character (below 32, 127, or one of the five bytes Windows-1252
// leaves unassigned, which would become C1 controls), does not start with a dot and holds no
// path ('/', '\\' or ':'). Its bytes 128 to 255 are Windows-1252 characters: the file gets the
// name in UTF-8.
std::string StoredNameProblem(const std::string& stored);

// The member test: reads the first 43 bytes into header and restores the file's position.
bool IsLZMember(platform::File& file, HeaderBytes& header);
std::string CompressedFileName(const std::string& name);
std::string StoredFileName(const std::string& name);
std::string GetFileVersionString(const std::string& name);  // "0" on this platform
std::int32_t FileSizeOf(const std::string& name);
std::int32_t FileDateOf(const std::string& name);

// Packed DOS date and time in local time, both ways. Times before 1980 give 1 January 1980,
// 00:00:00; a packed value that names no valid date or time gives -1.
std::uint32_t DosDateTimeFromTime(std::time_t when);
std::time_t TimeFromDosDateTime(std::uint32_t dos);

// The engine behind the file routines (buffers, block reader and writer, the coding loops
// LZDecode and LZEncode, MyFCopy) is declared in lz/engine.h.

}  // namespace zan::lz
