// An open DOS-style file over a Linux descriptor.
#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/dos_path_internal.h"

namespace platform {

namespace {

// Every open is non-blocking, so that a FIFO met where a file was expected
// cannot hang the program; what DOS could not open as a file (a directory, a
// FIFO, a socket) is refused with 5, and the descriptor is made blocking again.
// Non-blocking mode means nothing for a regular file, so only other kinds
// (character devices) are switched back.
uint16_t FinishOpen(int fd, bool* regular) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) ||
      S_ISSOCK(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  *regular = S_ISREG(st.st_mode);
  if (!*regular) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return kDosOk;
}

}  // namespace

DosFile::~DosFile() { Close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(other.fd_), regular_(other.regular_) {
  other.fd_ = -1;
}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    regular_ = other.regular_;
    other.fd_ = -1;
  }
  return *this;
}

uint16_t DosFile::Open(std::string_view dos_name, Access access, Share /*share*/) {
  Close();
  const int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  auto open_path = [flags](const std::string& p) {
    int f;
    do {
      f = ::open(p.c_str(), flags);
    } while (f < 0 && errno == EINTR);
    return f;
  };
  // A name asked for as it is spelled on disk opens at once; otherwise the
  // case-insensitive resolution finds its spelling.
  std::string path;
  int fd = -1;
  if (ExactPathOf(dos_name, &path)) fd = open_path(path);
  if (fd < 0 && (path.empty() || errno == ENOENT || errno == ENOTDIR)) {
    uint16_t rc = ResolveExisting(dos_name, &path);
    if (rc != kDosOk) return rc;
    fd = open_path(path);
  }
  if (fd < 0) return DosErrorFromErrno(errno);
  const uint16_t rc = FinishOpen(fd, &regular_);
  if (rc != kDosOk) return rc;
  fd_ = fd;
  return kDosOk;
}

uint16_t DosFile::Create(std::string_view dos_name) {
  Close();
  std::string path;
  uint16_t rc = ResolveForCreate(dos_name, &path);
  if (rc != kDosOk) return rc;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno);
  rc = FinishOpen(fd, &regular_);
  if (rc != kDosOk) return rc;
  fd_ = fd;
  return kDosOk;
}

uint16_t DosFile::OpenAppend(std::string_view dos_name, bool* created) {
  Close();
  if (created != nullptr) *created = false;
  std::string path;
  uint16_t rc = ResolveForCreate(dos_name, &path);
  if (rc != kDosOk) return rc;
  const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  bool made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), flags);
  if (fd < 0) return DosErrorFromErrno(errno);
  rc = FinishOpen(fd, &regular_);
  if (rc != kDosOk) return rc;
  if (created != nullptr) *created = made;
  fd_ = fd;
  return kDosOk;
}

uint16_t DosFile::Read(void* buffer, size_t count, size_t* got) {
  *got = 0;
  if (fd_ < 0) return kDosBadHandle;
  char* p = static_cast<char*>(buffer);
  while (*got < count) {
    ssize_t n = ::read(fd_, p + *got, count - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
    // A regular file reads short only at its end: no second call to find it.
    if (regular_ && *got < count) break;
  }
  return kDosOk;
}

uint16_t DosFile::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return kDosBadHandle;
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (n == 0) return kDosDiskFull;
    done += static_cast<size_t>(n);
  }
  return kDosOk;
}

uint16_t DosFile::Seek(int64_t offset) {
  if (fd_ < 0) return kDosBadHandle;
  if (offset < 0) return kDosInvalidFunction;
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t DosFile::SeekEnd(int64_t* size) {
  if (fd_ < 0) return kDosBadHandle;
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) return DosErrorFromErrno(errno);
  if (size != nullptr) *size = static_cast<int64_t>(end);
  return kDosOk;
}

int64_t DosFile::Position() const {
  if (fd_ < 0) return -1;
  off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t DosFile::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

namespace {

uint16_t SetRegion(int fd, short type, uint32_t start, uint32_t length) {
  if (fd < 0) return kDosBadHandle;
  // A region of no bytes locks nothing (fcntl would read 0 as "to the end").
  if (length == 0) return kDosOk;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  int rc;
  do {
    rc = fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return kDosOk;
  if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
  return DosErrorFromErrno(errno);
}

}  // namespace

uint16_t DosFile::LockRegion(uint32_t start, uint32_t length) {
  if (fd_ < 0) return kDosBadHandle;
  // An exclusive lock needs a descriptor open for writing; a file opened
  // read-only takes a shared lock, which still keeps every writer out.
  int mode = fcntl(fd_, F_GETFL);
  short type = (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) ? F_RDLCK : F_WRLCK;
  return SetRegion(fd_, type, start, length);
}

uint16_t DosFile::UnlockRegion(uint32_t start, uint32_t length) {
  return SetRegion(fd_, F_UNLCK, start, length);
}

uint16_t DosFile::Commit() {
  if (fd_ < 0) return kDosBadHandle;
  if (::fsync(fd_) != 0) {
    // Files on which syncing means nothing (pipes, some special files) are
    // as committed as they can be.
    if (errno == EINVAL || errno == EROFS) return kDosOk;
    return DosErrorFromErrno(errno);
  }
  return kDosOk;
}

uint16_t DosFile::Close() {
  if (fd_ < 0) return kDosBadHandle;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return kDosOk;
}

}  // namespace platform
