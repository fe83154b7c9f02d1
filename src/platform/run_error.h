// Ending the program: a numbered run-time failure with its address, or a plain
// end with an exit code. Both unwind to the program's top level, which runs the
// exit path the program registered (veltor's exit procedure, zark's ending).
// Nothing ends in a crash, an abort or an uncaught exception.
#pragma once

#include <cstdint>

namespace platform {

// The numbered run-time failures the programs raise themselves (a DOS error
// code raised as a failure keeps its own number).
enum RunFailure : int {
  kReadPastEnd = 100,       // a record file ends inside or before the record read
  kDiskWriteError = 101,    // a write that the program does not test failed
  kBadNumericFormat = 106,  // a line that should hold a number does not
  kRangeCheck = 201,        // a value outside its field's range
  kHeapOverflow = 203,      // out of memory
  kUnexpected = 217,        // anything else that escaped a routine
};

struct ProgramEnd {
  int code = 0;
  bool failure = false;  // a run-time failure: segment:offset below is pending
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
