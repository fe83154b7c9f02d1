/*
 * Declares the new files scan and the 16-bit date format it compares by.
 */
#pragma once

#include <cstdint>

#include "session/veltor.h"

namespace services {

uint16_t pack_date(int month, int day, int year);
void unpack_date(uint16_t packed, int* month, int* day, int* year);
void new_files_scan(session::Veltor& v);

}  // namespace services
