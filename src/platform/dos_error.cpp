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
    case EAGAIN:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return 80;  // file exists
    default:
      return 31;  // general failure
  }
}

}  // namespace platform
