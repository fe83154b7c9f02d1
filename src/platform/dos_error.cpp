// The one mapping from errno values to the DOS codes the program reports.
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    // EISDIR arises when a directory is opened for writing; FinishOpen gives the same code for one
    // opened read-only.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosBadHandle;
    case ENOMEM:
      return kDosOutOfMemory;
    // EACCES is 5 above, so SetRegion turns a lock refused with EACCES into 33 itself before
    // falling back on this mapping.
    case EAGAIN:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return kDosFileExists;
    default:
      // This code has no text below, so DosErrorText shows it as "DOS error 31".
      return 31;  // general failure
  }
}

// The texts are string literals: callers must not free them. Codes 0 and 1 give nullptr too, so
// check before building a string.
const char* DosErrorDescription(uint16_t code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 6:
      return "Bad file handle";
    case 8:
      return "Not enough memory";
    case 12:
      return "Bad file access code";
    case 15:
      return "Bad drive number";
    case 16:
      return "Can't remove current dir";
    case 17:
      return "Can't rename across drives";
    case 33:
      return "Lock violation";
    case 39:
      return "Disk full";
    case 80:
      return "File exists";
    default:
      return nullptr;
  }
}

// Building a std::string from nullptr is undefined, hence the test first; code 2 gives "File not
// found", code 1 gives "DOS error 1".
std::string DosErrorText(uint16_t code) {
  const char* text = DosErrorDescription(code);
  return text != nullptr ? std::string(text) : "DOS error " + std::to_string(code);
}

}  // namespace platform
