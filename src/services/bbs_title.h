// The BBS name as the service screens show it. The services library sits below
// the door's own, so it keeps its copy of the rule: the name, then " - Node "
// and the node for nodes above 2 unless the name holds "NODE".
#pragma once

#include <string>

#include "doorio/door_kit.h"

namespace services {

std::string service_bbs_title(const doorio::DoorState& state);

}  // namespace services
