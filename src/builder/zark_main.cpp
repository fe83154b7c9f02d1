/*
 * Hands the command line to builder::zark_program_main and returns its exit code.
 */
#include "builder/zark.h"

int main(int argc, char** argv) { return builder::zark_program_main(argc, argv); }
