// DOS error codes as the program reports them, and the one mapping from errno.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The DOS codes the program and its files speak of.
enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosBadHandle = 6,
  kDosOutOfMemory = 8,
  kDosBadAccessCode = 12,
  kDosBadDrive = 15,
  kDosCurrentDirectory = 16,  // the current directory cannot be removed
  kDosNotSameDrive = 17,      // a rename across drives
  kDosGeneralFailure = 31,
  kDosLockViolation = 33,
  kDosDiskFull = 39,
  kDosFileExists = 80,
  kDosCannotMake = 82,  // no directory entry can be made
};

// Maps an errno value to its DOS code. Unknown values map to kDosAccessDenied
// only where they are permission-like; everything else becomes
// kDosGeneralFailure.
uint16_t DosErrorFromErrno(int err);

// What a DOS code means, in the words of the DOS run-time texts ("File not
// found", "File access denied"); nullptr for a code without a text.
const char* DosErrorDescription(uint16_t code);
// The description, or "DOS error " and the number.
std::string DosErrorText(uint16_t code);

}  // namespace platform
