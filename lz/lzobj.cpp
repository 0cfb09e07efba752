/*
 * Keeps a source name, a destination name and two callbacks, and passes them to the library's file
 * routines. An empty destination selects the Auto routine, which gets the source name alone; an
 * empty source returns -100 before a file routine is called.
 */
#include "lz/lz.h"

namespace zan::lz {

LZObj::LZObj(std::string source_name, std::string dest_name)
    : SourceName(std::move(source_name)), DestName(std::move(dest_name)) {}

LZObj::~LZObj() {
  SourceName.clear();
  DestName.clear();
  QueryProc = nullptr;
  ReportProc = nullptr;
}

std::int32_t LZObj::Compress() {
  if (SourceName.empty()) {
    return -100;
  }
  return DestName.empty() ? LZCompressAuto(SourceName, QueryProc, ReportProc)
                          : LZCompressFile(SourceName, DestName, QueryProc, ReportProc);
}

std::int32_t LZObj::Decompress() {
  if (SourceName.empty()) {
    return -100;
  }
  return DestName.empty() ? LZDecompressAuto(SourceName, QueryProc, ReportProc)
                          : LZDecompressFile(SourceName, DestName, QueryProc, ReportProc);
}

}  // namespace zan::lz
