// Ending the program: a numbered run-time failure with its address, or a plain
// end with an exit code. Both unwind to the program's top level, which runs the
// exit path the program registered (veltor's exit procedure, zark's ending).
// Nothing ends in a crash, an abort or an uncaught exception.
#pragma once

#include <cstdint>

namespace platform {

struct ProgramEnd {
  int code = 0;
  bool failure = false;      // a run-time failure: segment:offset below is pending
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// Raises run-time failure `code` at the caller's site; the address is taken from
// the return address relative to the program's load address.
[[noreturn]] __attribute__((noinline)) void RunError(int code);
// Same with an address given (for tests).
[[noreturn]] void RunErrorAt(int code, uintptr_t site);
// Ends the program with an exit code (no failure).
[[noreturn]] void EndProgram(int code);

// The failure address of a site: high and low 16 bits of its offset from the
// program's load address.
void FailureAddress(uintptr_t site, uint16_t* segment, uint16_t* offset);

}  // namespace platform
