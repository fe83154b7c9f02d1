// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "fido/fido_scans.h"
namespace fido {
void fido_quick_scan(door::Veltor&) {}
void fido_detailed_scan(door::Veltor&) {}
void fido_name_scan(door::Veltor&) {}
void fido_subject_scan(door::Veltor&) {}
}  // namespace fido
