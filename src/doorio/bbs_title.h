// The BBS's title as the menu, the service screens and the goodbye show it.
#pragma once

#include <string>

#include "doorio/door_kit.h"

namespace doorio {

// bbs_name, plus " - Node " + node for nodes above 2 unless the name holds
// "NODE".
std::string bbs_title(const DoorState& state);

}  // namespace doorio
