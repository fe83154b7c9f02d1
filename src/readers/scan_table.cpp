// The scan table: for each kind of message base (a letter of the kinds table
// of src/bases/), whether the set-up has areas of it, and its scans. The scan
// commands go through the kinds in this order: the Hudson bases of VELTOR.CFG
// first, then the Fido areas of VELTOR.DAT. A kind whose areas are listed in
// VELTOR.DAT, one area one base, is scanned by area_scan and needs only its
// line here.
#include "readers/scan_table.h"

#include "bases/kinds.h"
#include "readers/area_scans.h"
#include "readers/hudson_scans.h"

namespace readers {

namespace {

struct KindScans {
  char kind;  // its letter in the kinds table
  bool (*has_areas)(const session::Setup& setup);
  void (*scan)(session::Veltor& v, ScanKind scan, const bases::BaseKind& kind);
};

bool every_time(const session::Setup& /*setup*/) { return true; }

const KindScans kScanTable[] = {
    {'H', hudson_bases_listed, hudson_scan},
    {'F', every_time, area_scan},
    {'S', every_time, area_scan},
};

}  // namespace

void run_scans(session::Veltor& v, ScanKind scan) {
  for (const KindScans& entry : kScanTable) {
    const bases::BaseKind* kind = bases::KindOfLetter(entry.kind);
    if (kind != nullptr && entry.has_areas(v.setup)) entry.scan(v, scan, *kind);
  }
}

}  // namespace readers
