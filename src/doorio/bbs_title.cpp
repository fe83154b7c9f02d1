/*
 * Converts the node text to a number first, so "12" counts as above 2.
 */
#include "doorio/bbs_title.h"

namespace doorio {

std::string bbs_title(const DoorState& state) {
  if (door_text_to_int(state.node) > 2 && state.bbs_name.find("NODE") == std::string::npos) {
    return state.bbs_name + " - Node " + state.node;
  }
  return state.bbs_name;
}

}  // namespace doorio
