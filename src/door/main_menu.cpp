// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "door/main_menu.h"
namespace door {
void main_menu(Veltor& v) { v.command_key = 'Q'; }
}  // namespace door
