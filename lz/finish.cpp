/*
 * Finishes a destination in a fixed order: date, close, report, then raise. A FileError while
 * dating or closing is held back so that the later steps still run.
 */
#include "lz/finish.h"

#include <exception>

namespace zan::lz {

void FinishDestination(platform::File& dest, std::uint32_t dos_date, const TLZReportProc& report,
                       TLZReportRec& rec) {
  std::exception_ptr failure;
  try {
    const std::time_t when = TimeFromDosDateTime(dos_date);
    if (when != static_cast<std::time_t>(-1)) {
      dest.SetModificationTime(when);
    }
  } catch (const platform::FileError&) {
    failure = std::current_exception();
  }
  try {
    dest.Close();
  } catch (const platform::FileError&) {
    // A close error is dropped when setting the date already failed: the first failure is the one
    // raised.
    if (!failure) {
      failure = std::current_exception();
    }
  }
  if (report) {
    // Clears the caller's own record, not a copy.
    rec.FileName.clear();
    report(rec, -2);
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

void FinishDestinationAfterFailure(platform::File& dest, std::uint32_t dos_date,
                                   const TLZReportProc& report, TLZReportRec& rec) noexcept {
  try {
    FinishDestination(dest, dos_date, report, rec);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the first failure is the one to raise
  }
}

}  // namespace zan::lz
