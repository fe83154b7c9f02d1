/*
 * Builds the BBS name for display; the search for "NODE" is case-sensitive, so "Node" does not
 * suppress the suffix.
 */
#include "services/bbs_title.h"

namespace services {

std::string service_bbs_title(const doorio::DoorState& state) {
  if (doorio::door_text_to_int(state.node) > 2 &&
      state.bbs_name.find("NODE") == std::string::npos)
    return state.bbs_name + " - Node " + state.node;
  return state.bbs_name;
}

}  // namespace services
