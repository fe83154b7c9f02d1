// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "services/new_files.h"
namespace services {
uint16_t pack_date(int, int, int) { return 0; }
void unpack_date(uint16_t, int*, int*, int*) {}
void new_files_scan(door::Veltor&) {}
}  // namespace services
