#pragma once

#include <cstdint>

#include "session/veltor.h"

namespace services {

uint16_t pack_date(int month, int day, int year);
void unpack_date(uint16_t packed, int* month, int* day, int* year);
// The new files scan for the caller, from his last call (or a date he gives,
// which becomes his last call for the rest of the call).
void new_files_scan(doorio::DoorKit& kit, const session::Setup& setup, session::Caller& caller);

}  // namespace services
