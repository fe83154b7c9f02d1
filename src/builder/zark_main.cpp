#include "builder/zark.h"

int main() { return builder::zark_program_main(); }
