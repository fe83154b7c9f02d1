// The scans of a kind whose areas are listed in VELTOR.DAT, one area one base
// (Fido's: a directory of *.MSG files): one walk over the areas of the kind's
// BaseType, each area's messages gone through its base object. A new kind of
// that shape needs no scan code of its own: its line in the scan table runs
// this walk.
#pragma once

#include "bases/kinds.h"
#include "readers/scan_core.h"
#include "session/veltor.h"

namespace readers {

// The scan of kind `scan` over the areas of `kind`: each message's addressee
// (or subject) compared exactly, a match the caller may read handed to the
// reader, and the quick and detailed scans' last-read update at the end of
// every area left other than through Quit.
void area_scan(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind);

}  // namespace readers
