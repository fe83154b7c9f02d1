// The scan table: for each kind of message base (a letter of the kinds table
// of src/bases/), whether the set-up has areas of it, and the walk that scans
// them. The scan commands go through the lines in this order: the Hudson bases
// of VELTOR.CFG first, then the areas of VELTOR.DAT. Lines one after another
// with the same walk are one walk: the areas of all their kinds in the file's
// order, under the first line's title ("... Fido Style Message bases."), so
// the caller meets a JAM area among the Fido areas as if it were one. A kind
// whose areas are listed in VELTOR.DAT, one area one base, is scanned by
// area_scan and needs only its line here.
#include "readers/scan_table.h"

#include <vector>

#include "bases/kinds.h"
#include "readers/area_scans.h"
#include "readers/hudson_scans.h"

namespace readers {

namespace {

using Walk = void (*)(session::Veltor& v, ScanKind scan, KindList kinds);

struct KindScans {
  char kind;  // its letter in the kinds table
  bool (*has_areas)(const session::Setup& setup);
  Walk walk;
};

bool every_time(const session::Setup& /*setup*/) { return true; }

// A Hudson base holds many boards: its scan is its own, one kind a walk.
void hudson_walk(session::Veltor& v, ScanKind scan, KindList kinds) {
  for (const bases::BaseKind* kind : kinds) hudson_scan(v, scan, *kind);
}

const KindScans kScanTable[] = {
    {'H', hudson_bases_listed, hudson_walk},
    {'F', every_time, area_scan},
    {'S', every_time, area_scan},
    {'J', every_time, area_scan},
};

}  // namespace

void run_scans(session::Veltor& v, ScanKind scan) {
  const size_t lines = sizeof kScanTable / sizeof kScanTable[0];
  for (size_t first = 0; first < lines;) {
    size_t end = first;
    std::vector<const bases::BaseKind*> kinds;
    for (; end < lines && kScanTable[end].walk == kScanTable[first].walk; ++end) {
      const bases::BaseKind* kind = bases::KindOfLetter(kScanTable[end].kind);
      if (kind != nullptr && kScanTable[end].has_areas(v.setup)) kinds.push_back(kind);
    }
    if (!kinds.empty()) kScanTable[first].walk(v, scan, kinds);
    first = end;
  }
}

}  // namespace readers
