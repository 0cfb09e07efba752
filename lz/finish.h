// The end of every transfer once the destination exists (not part of the library's interface).
#pragma once

#include <cstdint>

#include "lz/lz.h"
#include "platform/file.h"

namespace zan::lz {

// Sets the destination's modification time from the packed DOS date (left alone when the
// value names no valid date), closes it, and reports -2 with an empty FileName when a report
// hook is set. The first failure of the file layer is raised after the report.
void FinishDestination(platform::File& dest, std::uint32_t dos_date, const TLZReportProc& report,
                       TLZReportRec& rec);
// The same on the way out of a failure: nothing it meets is raised, so that the failure that
// brought it here is the one the caller sees.
void FinishDestinationAfterFailure(platform::File& dest, std::uint32_t dos_date,
                                   const TLZReportProc& report, TLZReportRec& rec) noexcept;

}  // namespace zan::lz
