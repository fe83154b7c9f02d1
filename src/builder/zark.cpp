// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
#include "builder/zark.h"
namespace builder {
int run_zark(Console&) { return 0; }
int zark_program_main() { return 0; }
void print_area_name(Console&, std::string_view) {}
}  // namespace builder
