// `tessel --check`: what the repack would do, from the read-only pass, with nothing written.
#pragma once

#include "tessel/plan/tree_check.h"

namespace tessel {

inline constexpr int status_compact = 0;
inline constexpr int status_would_repack = 2;

// Lists each directory with deleted slots before live entries, and each entry whose long-name
// set carries another name's checksum, and ends the run: status 0 when every directory is
// compact, 2 when some would be repacked, 1 when the repack would refuse. any_fat says which
// limit a directory too large is past.
[[noreturn]] void report_check(const TreePlan& plan, bool any_fat = false);

}  // namespace tessel
