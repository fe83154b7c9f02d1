// The Hudson scans: every base listed in VELTOR.CFG walked for messages to the
// caller (quick from his last-read pointer through MSGTOIDX.BBS, detailed
// through MSGHDR.BBS), to a typed name or with a typed subject text; a match
// the caller may read handed to the Hudson reader.
#pragma once

#include <cstdint>

#include "bases/kinds.h"
#include "readers/scan_core.h"
#include "session/veltor.h"

namespace readers {

// VELTOR.CFG lists Hudson bases: a count above 0 on its line 4.
bool hudson_bases_listed(const session::Setup& setup);

// A scan of the Hudson bases: its heading, VELTOR.CFG read again, each listed
// base walked. `kind` is the kinds table's line of Hudson bases.
void hudson_scan(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind);

// Where the quick scan starts in a MSGTOIDX.BBS of `records` records for a
// stored last-read pointer: the pointer as a signed 16-bit number, or 0 when
// that is negative or beyond the records.
int32_t quick_scan_start(int32_t last_read, int64_t records);

// The progress mark goes out after record i for the first ten records of each
// thousand from 1000 on.
inline bool progress_mark_after(int64_t i) { return i >= 1000 && i % 1000 < 10; }

}  // namespace readers
