// The scans of the kinds whose areas are listed in VELTOR.DAT, one area one
// base (Fido's: a directory of *.MSG files; JAM's: a base of four files): one
// walk over the areas of their BaseTypes in the file's order, each area's
// messages gone through its base object. A new kind of that shape needs no
// scan code of its own: its line in the scan table puts it in this walk.
#pragma once

#include <span>

#include "bases/kinds.h"
#include "readers/scan_core.h"
#include "session/veltor.h"

namespace readers {

// The kinds one walk takes, the first naming it in the scan's title.
using KindList = std::span<const bases::BaseKind* const>;

// The scan of kind `scan` over the areas of the kinds: each message's
// addressee (or subject) compared exactly, a match the caller may read handed
// to the reader, and the quick and detailed scans' last-read update at the
// end of every area left other than through Quit. The title names the first
// kind; an area of any of them is shown alike.
void area_scan(session::Veltor& v, ScanKind scan, KindList kinds);
// The same over one kind's areas.
void area_scan(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind);

}  // namespace readers
