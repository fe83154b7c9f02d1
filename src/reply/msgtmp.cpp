// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "reply/msgtmp.h"
namespace reply {
std::string msgtmp_path(const door::Veltor& v) { return v.config.work_dir + "MSGTMP"; }
void copy_message_to_msgtmp(door::Veltor&, int16_t, std::string_view) {}
void delete_msgtmp(door::Veltor&) {}
}  // namespace reply
