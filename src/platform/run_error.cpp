// Raising a numbered run-time failure, and the plain end with an exit code.
#include "platform/run_error.h"

#include <dlfcn.h>

namespace platform {

// If dladdr finds no module, the raw address is split instead. Bits 32 and up are dropped: 0x12345
// gives segment 1, offset 0x2345.
void FailureAddress(uintptr_t site, uint16_t* segment, uint16_t* offset) {
  uintptr_t rel = site;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(site), &info) != 0 && info.dli_fbase != nullptr) {
    uintptr_t base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    if (site >= base) rel = site - base;
  }
  *segment = static_cast<uint16_t>((rel >> 16) & 0xFFFF);
  *offset = static_cast<uint16_t>(rel & 0xFFFF);
}

void RunErrorAt(int code, uintptr_t site) {
  ProgramEnd end;
  end.code = code;
  end.failure = true;
  FailureAddress(site, &end.segment, &end.offset);
  throw end;
}

// Must stay out of line: inlined, the builtin would give the return address of the caller's frame,
// not the failing site.
void RunError(int code) {
  RunErrorAt(code, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

void EndProgram(int code) {
  ProgramEnd end;
  end.code = code;
  end.failure = false;
  throw end;
}

}  // namespace platform
