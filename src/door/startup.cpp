// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "door/startup.h"
namespace door {
int run_veltor(doorio::DoorKit&, int, const char* const*) { return 0; }
std::string bbs_title(const doorio::DoorState& s) { return s.bbs_name; }
int veltor_program_main(int, char**) { return 0; }
}  // namespace door
