// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "services/user_info.h"
namespace services {
void show_user_information(door::Veltor&) {}
}  // namespace services
