// The one mapping from errno values to the DOS codes the program reports.
#include "platform/dos_error.h"

#include <cerrno>

namespace platform {

// Turns failed system calls into DOS codes, and DOS codes into words, by two switches that keep no
// state. Several errno values share one code, so the errno cannot be recovered from it.
uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    // A missing directory also gives ENOENT, so this alone cannot yield 3; the path resolver tells
    // the two apart itself.
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // Matches the 5 that FinishOpen gives for a directory that did open.
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosBadHandle;
    case ENOMEM:
      return kDosOutOfMemory;
    // SetRegion catches EACCES from a refused lock itself, since here it would become 5.
    case EAGAIN:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return kDosFileExists;
    default:
      return kDosGeneralFailure;
  }
}

const char* DosErrorDescription(uint16_t code) {
  switch (code) {
    case kDosFileNotFound:
      return "File not found";
    case kDosPathNotFound:
      return "Path not found";
    case kDosTooManyOpenFiles:
      return "Too many open files";
    case kDosAccessDenied:
      return "File access denied";
    case kDosBadHandle:
      return "Bad file handle";
    case kDosOutOfMemory:
      return "Not enough memory";
    case kDosBadAccessCode:
      return "Bad file access code";
    case kDosBadDrive:
      return "Bad drive number";
    case kDosCurrentDirectory:
      return "Can't remove current dir";
    case kDosNotSameDrive:
      return "Can't rename across drives";
    case kDosLockViolation:
      return "Lock violation";
    case kDosDiskFull:
      return "Disk full";
    case kDosFileExists:
      return "File exists";
    // Codes 0, 1, 31 and 82 end here.
    default:
      return nullptr;
  }
}

std::string DosErrorText(uint16_t code) {
  const char* text = DosErrorDescription(code);
  // The null test must come first, as a std::string cannot be built from nullptr; 31 gives "DOS
  // error 31".
  return text != nullptr ? std::string(text) : "DOS error " + std::to_string(code);
}

}  // namespace platform
