#pragma once

#include "session/veltor.h"

namespace door {

// One main-menu command: reads VELTOR.CFG, finds the caller on the first call,
// draws the menu, reads a command key into v.scan.command_key and runs it.
void main_menu(session::Veltor& v);

}  // namespace door
