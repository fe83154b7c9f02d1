// The four scan commands over every kind of message base, in the table's
// order.
#pragma once

#include "readers/scan_core.h"
#include "session/veltor.h"

namespace readers {

// Runs the scan of kind `scan` of each kind in the scan table whose areas the
// set-up has.
void run_scans(session::Veltor& v, ScanKind scan);

}  // namespace readers
