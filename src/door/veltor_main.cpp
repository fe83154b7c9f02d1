/*
 * Hands the command line to veltor_program_main and returns its exit code.
 */
#include "door/startup.h"

int main(int argc, char** argv) { return door::veltor_program_main(argc, argv); }
