// The caller lookup and the posting counter in USER.LST, and VELTOR.CFG.
#pragma once

#include <string>

#include "door/veltor_state.h"

namespace data {

// Reads VELTOR.CFG from the start directory into v.config and
// v.hudson_base_count (lines 1 to 4). Not openable: logs and ends with code 0;
// line 4 not a number: run-time failure 106.
void read_config(door::Veltor& v);
void find_caller(door::Veltor& v);
void read_caller_colours(door::Veltor& v);
void count_posted_reply(door::Veltor& v);
// Finds the area of a Hudson board in VELTOR.DAT; sets v.area and v.area_index.
std::string lookup_area(door::Veltor& v, uint8_t board, const std::string& base_dir);
// The access rule: level at least `level` and flag "@" or held.
bool may_access(const door::Veltor& v, uint8_t level, char flag);

}  // namespace data
