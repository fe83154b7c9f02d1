// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "data/host_files.h"
namespace data {
void read_config(door::Veltor&) {}
void find_caller(door::Veltor&) {}
void read_caller_colours(door::Veltor&) {}
void count_posted_reply(door::Veltor&) {}
std::string lookup_area(door::Veltor&, uint8_t, const std::string&) { return {}; }
bool may_access(const door::Veltor&, uint8_t, char) { return false; }
}  // namespace data
