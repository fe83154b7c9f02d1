#pragma once

#include "door/veltor_state.h"

namespace services {

void show_user_information(door::Veltor& v);

}  // namespace services
