// The Linux backend of the platform's file system.
#include "platform/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_dir.h"
#include "platform/dos_error.h"
#include "platform/name_parts.h"
#include "platform/text.h"

namespace platform {

namespace {

// An open descriptor. Regular files read short only at their end, so a short
// read of one needs no second call to find that out.
//
// A regular file not opened for appending keeps its position here: a seek
// asks the kernel nothing, and each read or write goes to that position in
// one call (pread, pwrite), so that a block read at an offset is one system
// call, not three. Other files (devices, a file opened for appending, whose
// writes go to its end wherever the position is) use the descriptor's own.
class LinuxFile : public File {
 public:
  // `flags`: those the file was opened with.
  LinuxFile(int fd, bool regular, int flags)
      : fd_(fd),
        regular_(regular),
        positioned_(regular && (flags & O_APPEND) == 0),
        writable_((flags & O_ACCMODE) != O_RDONLY) {}
  ~LinuxFile() override { Close(); }

  uint16_t Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    if (fd_ < 0) return kDosBadHandle;
    char* p = static_cast<char*>(buffer);
    while (*got < count) {
      ssize_t n = positioned_ ? ::pread(fd_, p + *got, count - *got, static_cast<off_t>(position_))
                              : ::read(fd_, p + *got, count - *got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (n == 0) break;
      *got += static_cast<size_t>(n);
      position_ += n;
      if (regular_ && *got < count) break;
    }
    return kDosOk;
  }

  uint16_t Write(const void* buffer, size_t count) override {
    if (fd_ < 0) return kDosBadHandle;
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
      ssize_t n = positioned_ ? ::pwrite(fd_, p + done, count - done, static_cast<off_t>(position_))
                              : ::write(fd_, p + done, count - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return DosErrorFromErrno(errno);
      }
      if (n == 0) return kDosDiskFull;
      done += static_cast<size_t>(n);
      position_ += n;
    }
    return kDosOk;
  }

  uint16_t Seek(int64_t offset) override {
    if (fd_ < 0) return kDosBadHandle;
    if (offset < 0) return kDosInvalidFunction;
    if (positioned_) {
      // An offset beyond what the file system can hold is met by the read
      // (the end) or the write (refused) made there.
      position_ = offset;
      return kDosOk;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return DosErrorFromErrno(errno);
    return kDosOk;
  }

  uint16_t SeekEnd(int64_t* size) override {
    if (fd_ < 0) return kDosBadHandle;
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return DosErrorFromErrno(errno);
    position_ = static_cast<int64_t>(end);
    if (size != nullptr) *size = static_cast<int64_t>(end);
    return kDosOk;
  }

  int64_t Position() override {
    if (fd_ < 0) return -1;
    if (positioned_) return position_;
    off_t pos = ::lseek(fd_, 0, SEEK_CUR);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
  }

  int64_t Size() override {
    if (fd_ < 0) return -1;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  uint16_t LockRegion(uint32_t start, uint32_t length) override {
    if (fd_ < 0) return kDosBadHandle;
    // An exclusive lock needs a descriptor open for writing; a file opened
    // read-only takes a shared lock, which still keeps every writer out.
    return SetRegion(writable_ ? F_WRLCK : F_RDLCK, start, length);
  }

  uint16_t UnlockRegion(uint32_t start, uint32_t length) override {
    return SetRegion(F_UNLCK, start, length);
  }

  uint16_t Truncate(int64_t size) override {
    if (fd_ < 0) return kDosBadHandle;
    if (size < 0) return kDosInvalidFunction;
    int rc;
    do {
      rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? static_cast<uint16_t>(kDosOk) : DosErrorFromErrno(errno);
  }

  uint16_t Commit() override {
    if (fd_ < 0) return kDosBadHandle;
    if (::fsync(fd_) != 0) {
      // Files on which syncing means nothing (pipes, some special files) are
      // as committed as they can be.
      if (errno == EINVAL || errno == EROFS) return kDosOk;
      return DosErrorFromErrno(errno);
    }
    return kDosOk;
  }

  uint16_t Close() override {
    if (fd_ < 0) return kDosBadHandle;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
    return kDosOk;
  }

 private:
  uint16_t SetRegion(short type, uint32_t start, uint32_t length) {
    if (fd_ < 0) return kDosBadHandle;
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
      rc = fcntl(fd_, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return kDosOk;
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    return DosErrorFromErrno(errno);
  }

  int fd_;
  bool regular_;
  bool positioned_;  // the position is kept here (pread, pwrite)
  bool writable_;
  int64_t position_ = 0;  // while positioned_
};

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Every open is non-blocking, so that a FIFO met where a file was expected
// cannot hang the program; what DOS could not open as a file (a directory, a
// FIFO, a socket) is refused with 5, and the descriptor is made blocking again.
// Non-blocking mode means nothing for a regular file, so only other kinds
// (character devices) are switched back.
uint16_t FinishOpen(int fd, int flags, std::unique_ptr<File>* out) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  const bool regular = S_ISREG(st.st_mode);
  if (!regular) {
    const int now = fcntl(fd, F_GETFL);
    if (now >= 0) fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  }
  *out = std::make_unique<LinuxFile>(fd, regular, flags);
  return kDosOk;
}

void FillEntry(const std::string& path, const char* name, DirEntry* e) {
  e->name = name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
    e->size = 0;
    e->is_directory = false;
    e->is_regular = false;
    e->modified = -1;
    return;
  }
  e->is_directory = S_ISDIR(st.st_mode);
  e->is_regular = S_ISREG(st.st_mode);
  e->modified = static_cast<int64_t>(st.st_mtim.tv_sec);
  // A directory entry of a directory carries no size, as on DOS.
  e->size = e->is_directory ? 0 : static_cast<int64_t>(st.st_size);
}

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

LinuxFileSystem::LinuxFileSystem(std::string start_dir, Clock& clock)
    : resolver_(std::move(start_dir)), clock_(clock) {}

uint16_t LinuxFileSystem::Open(std::string_view dos_name, Access access, Share /*share*/,
                               std::unique_ptr<File>* out) {
  out->reset();
  const int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK;
  // A name asked for as it is spelled on disk opens at once; otherwise the
  // case-insensitive resolution finds its spelling.
  std::string path;
  int fd = -1;
  if (resolver_.ExactPathOf(dos_name, &path)) fd = OpenRetrying(path, flags);
  if (fd < 0 && (path.empty() || errno == ENOENT || errno == ENOTDIR)) {
    uint16_t rc = resolver_.ResolveExisting(dos_name, &path);
    if (rc != kDosOk) return rc;
    fd = OpenRetrying(path, flags);
  }
  if (fd < 0) return DosErrorFromErrno(errno);
  return FinishOpen(fd, flags, out);
}

uint16_t LinuxFileSystem::OpenListed(std::string_view dos_name, std::unique_ptr<File>* out) {
  out->reset();
  std::string path;
  if (!resolver_.ExactPathOf(dos_name, &path)) {
    return Open(dos_name, Access::kReadOnly, Share::kDenyNone, out);
  }
  // Non-blocking still: should the name have become a FIFO since the
  // listing, reading it fails at once instead of waiting.
  int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return Open(dos_name, Access::kReadOnly, Share::kDenyNone, out);
    }
    return DosErrorFromErrno(errno);
  }
  *out = std::make_unique<LinuxFile>(fd, /*regular=*/true, O_RDONLY);
  return kDosOk;
}

uint16_t LinuxFileSystem::Create(std::string_view dos_name, std::unique_ptr<File>* out) {
  out->reset();
  std::string path;
  uint16_t rc = resolver_.ResolveForCreate(dos_name, &path);
  if (rc != kDosOk) return rc;
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK;
  int fd = OpenRetrying(path, flags, 0666);
  if (fd < 0) return DosErrorFromErrno(errno);
  return FinishOpen(fd, flags, out);
}

uint16_t LinuxFileSystem::CreateNew(std::string_view dos_name, std::unique_ptr<File>* out) {
  out->reset();
  std::string path;
  uint16_t rc = resolver_.ResolveForCreate(dos_name, &path);
  if (rc != kDosOk) return rc;
  // O_EXCL refuses an existing name, a symbolic link (even a dangling one)
  // included.
  const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK;
  int fd = OpenRetrying(path, flags, 0666);
  if (fd < 0) return DosErrorFromErrno(errno);
  return FinishOpen(fd, flags, out);
}

uint16_t LinuxFileSystem::OpenAppend(std::string_view dos_name, bool* created,
                                     std::unique_ptr<File>* out) {
  out->reset();
  if (created != nullptr) *created = false;
  std::string path;
  uint16_t rc = resolver_.ResolveForCreate(dos_name, &path);
  if (rc != kDosOk) return rc;
  const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK;
  int fd = OpenRetrying(path, flags | O_CREAT | O_EXCL, 0666);
  bool made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = OpenRetrying(path, flags);
  if (fd < 0) return DosErrorFromErrno(errno);
  rc = FinishOpen(fd, flags, out);
  if (rc == kDosOk && created != nullptr) *created = made;
  return rc;
}

namespace {

class LinuxDirectoryWatch : public DirectoryWatch {
 public:
  explicit LinuxDirectoryWatch(int fd) : fd_(fd) { Stamp(&mtime_, &ctime_); }
  // From the directory's stamps as a look at it found them.
  LinuxDirectoryWatch(int fd, const struct stat& st)
      : fd_(fd), mtime_(st.st_mtim), ctime_(st.st_ctim) {}
  ~LinuxDirectoryWatch() override { ::close(fd_); }
  bool Changed() override {
    timespec m{}, c{};
    // A directory that cannot be asked any more has changed as far as anyone
    // can tell.
    if (!Stamp(&m, &c)) return true;
    if (SameTime(m, mtime_) && SameTime(c, ctime_)) return false;
    mtime_ = m;
    ctime_ = c;
    return true;
  }

 private:
  bool Stamp(timespec* m, timespec* c) const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    *m = st.st_mtim;
    *c = st.st_ctim;
    return true;
  }
  int fd_;
  timespec mtime_{};
  timespec ctime_{};
};

}  // namespace

uint16_t LinuxFileSystem::FindEntries(std::string_view dos_pattern, ListKind kind,
                                      std::vector<DirEntry>* out, bool with_sizes) {
  out->clear();
  return VisitEntries(dos_pattern, kind, with_sizes,
                      [out](DirEntry& entry) { out->push_back(std::move(entry)); });
}

uint16_t LinuxFileSystem::VisitEntries(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                                       const std::function<void(DirEntry&)>& each) {
  return Visit(dos_pattern, kind, with_sizes, each, nullptr);
}

uint16_t LinuxFileSystem::VisitAndWatch(std::string_view dos_pattern, ListKind kind,
                                        bool with_sizes, const std::function<void(DirEntry&)>& each,
                                        std::unique_ptr<DirectoryWatch>* watch) {
  watch->reset();
  return Visit(dos_pattern, kind, with_sizes, each, watch);
}

uint16_t LinuxFileSystem::Visit(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                                const std::function<void(DirEntry&)>& each,
                                std::unique_ptr<DirectoryWatch>* watch) {
  std::string dir_text, pattern;
  SplitDosPath(dos_pattern, &dir_text, &pattern);
  std::string dir;
  DIR* d = nullptr;
  if (dir_text.empty()) {
    dir = ".";
  } else {
    // A directory asked for as it is spelled on disk is read at once;
    // otherwise the case-insensitive resolution finds its spelling.
    const bool tried = !pattern.empty() && resolver_.ExactDirectoryOf(dir_text, &dir);
    if (tried) d = opendir(dir.c_str());
    if (d == nullptr && (!tried || errno == ENOENT || errno == ENOTDIR)) {
      const bool missing = tried && errno == ENOENT;
      uint16_t rc = missing ? resolver_.ResolveMissingExact(dir_text, &dir)
                            : resolver_.ResolveExisting(dir_text, &dir);
      if (rc != kDosOk) return kDosPathNotFound;
    }
  }
  if (pattern.empty()) return kDosOk;
  if (d == nullptr) d = opendir(dir.c_str());
  if (d == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound)
                                               : DosErrorFromErrno(errno);
  }
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  // Every name goes by anyway: the resolver keeps them, so that a name looked
  // up in this directory afterwards (an area's LastRead) lists nothing again.
  const timespec taken = resolver_.Now();
  struct stat dir_stat {};
  const bool stamped = fstat(dirfd(d), &dir_stat) == 0;
  bool keep = stamped;
  if (watch != nullptr) {
    // The watch keeps the directory open from this very look: what the
    // stamps say now is what the entries read below were.
    const int fd = stamped ? fcntl(dirfd(d), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
      const int err = errno;
      closedir(d);
      return DosErrorFromErrno(err);
    }
    *watch = std::make_unique<LinuxDirectoryWatch>(fd, dir_stat);
  }
  std::string names;
  std::vector<uint32_t> starts;
  DirEntry entry;
  while (dirent* e = readdir(d)) {
    if (IsDotEntry(e->d_name)) continue;
    if (keep && !AddListedName(e->d_name, &names, &starts)) {
      keep = false;  // too many names to keep: the resolver lists on its own
      names = std::string();
      starts = std::vector<uint32_t>();
    }
    if (!WildcardMatch(pattern, e->d_name)) continue;
    entry = DirEntry{};
    if (!with_sizes && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      entry.name = e->d_name;
      entry.is_regular = e->d_type == DT_REG;
      entry.is_directory = e->d_type == DT_DIR;
      entry.size = -1;
    } else {
      FillEntry(prefix + e->d_name, e->d_name, &entry);
    }
    if (kind == ListKind::kPlainFiles && !entry.is_regular) continue;
    each(entry);
  }
  closedir(d);
  if (keep) resolver_.KeepListing(dir, dir_stat, taken, std::move(names), std::move(starts));
  return kDosOk;
}

// The first entry matching a name of the last component (wildcards allowed).
bool LinuxFileSystem::FirstMatch(std::string_view dos_name, ListKind kind, DirEntry* out) {
  std::string dir, name;
  SplitDosPath(dos_name, &dir, &name);
  if (name.empty()) return false;
  if (HasWildcard(name)) {
    std::vector<DirEntry> found;
    if (FindEntries(dos_name, kind, &found) != kDosOk || found.empty()) return false;
    *out = found.front();
    return true;
  }
  std::string path;
  if (resolver_.ResolveExisting(dos_name, &path) != kDosOk) return false;
  size_t slash = path.rfind('/');
  FillEntry(path, slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1, out);
  if (kind == ListKind::kPlainFiles && !out->is_regular) return false;
  return true;
}

bool LinuxFileSystem::FileExists(std::string_view dos_name) {
  DirEntry e;
  return FirstMatch(dos_name, ListKind::kPlainFiles, &e);
}

int64_t LinuxFileSystem::EntrySize(std::string_view dos_name) {
  DirEntry e;
  if (!FirstMatch(dos_name, ListKind::kAnyEntry, &e)) return -1;
  return e.size;
}

uint16_t LinuxFileSystem::DeleteFile(std::string_view dos_name) {
  std::string path;
  uint16_t rc = resolver_.ResolveExisting(dos_name, &path);
  if (rc != kDosOk) return rc;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

uint16_t LinuxFileSystem::ResolveMove(std::string_view from, std::string_view to,
                                      std::string* source, std::string* target) {
  const uint16_t rc = resolver_.ResolveExisting(from, source);
  if (rc != kDosOk) return rc;
  return resolver_.ResolveForCreate(to, target);
}

uint16_t LinuxFileSystem::Rename(std::string_view from, std::string_view to) {
  std::string source, target;
  if (const uint16_t rc = ResolveMove(from, to, &source, &target); rc != kDosOk) return rc;
  if (::rename(source.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

namespace {

// What link(2) and renameat2(2) say when the file system cannot do what is
// asked at all, rather than for this file: EPERM from link is a file system
// without hard links (the file is this process's own), EINVAL from
// renameat2 one that does not take RENAME_NOREPLACE.
bool Unsupported(int err, bool linking) {
  return err == EOPNOTSUPP || err == ENOTSUP || err == ENOSYS ||
         (linking ? err == EPERM : err == EINVAL);
}

}  // namespace

uint16_t LinuxFileSystem::LinkNew(std::string_view from, std::string_view to) {
  std::string source, target;
  if (const uint16_t rc = ResolveMove(from, to, &source, &target); rc != kDosOk) return rc;
  // link(2) never replaces an entry and never follows a link at the new
  // name; at the old one it links the entry itself.
  if (::link(source.c_str(), target.c_str()) == 0) return kDosOk;
  const int err = errno;
  return Unsupported(err, true) ? static_cast<uint16_t>(kDosInvalidFunction)
                                : DosErrorFromErrno(err);
}

uint16_t LinuxFileSystem::RenameNew(std::string_view from, std::string_view to) {
  std::string source, target;
  if (const uint16_t rc = ResolveMove(from, to, &source, &target); rc != kDosOk) return rc;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return kDosOk;
  }
  const int err = errno;
  return Unsupported(err, false) ? static_cast<uint16_t>(kDosInvalidFunction)
                                 : DosErrorFromErrno(err);
}

uint16_t LinuxFileSystem::ReplaceFile(std::string_view from, std::string_view to) {
  std::string source, target;
  if (const uint16_t rc = ResolveMove(from, to, &source, &target); rc != kDosOk) return rc;
  // The new file is changed only through a descriptor of it, and only when
  // it is a plain file with no other name: whatever someone may have put at
  // its name since (a link to another file, a second name of one) is
  // refused, never given another mode or owner.
  const int fd = OpenRetrying(source, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ELOOP ? static_cast<uint16_t>(kDosAccessDenied) : DosErrorFromErrno(errno);
  struct stat mine {};
  if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode) || mine.st_nlink != 1) {
    ::close(fd);
    return kDosAccessDenied;
  }
  // The readers of the old file must be able to read the new one: it gets
  // the old one's owner, group and permission bits (a file zark makes as
  // root stays the BBS user's; no set-user-id or set-group-id bit is handed
  // on). lstat: a link planted at the old name passes nothing on.
  struct stat old {};
  if (lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    (void)!fchmod(fd, old.st_mode & 0777);
  }
  ::close(fd);
  if (::rename(source.c_str(), target.c_str()) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int64_t LinuxFileSystem::FreeSpace(std::string_view dos_path) {
  std::string dir;
  struct statvfs vfs {};
  // A path spelled as it is on disk is measured at once: what resolution
  // would find there (a text ending in a separator must be a directory, as
  // the "/" after it asks). Otherwise, or when that fails, it is resolved.
  std::string exact;
  bool exact_known = false;
  if (EndsWithSeparator(dos_path)) {
    exact_known = resolver_.ExactDirectoryOf(dos_path, &exact);
    exact += '/';
  } else {
    exact_known = resolver_.ExactPathOf(dos_path, &exact);
  }
  if (!exact_known || statvfs(exact.c_str(), &vfs) != 0) {
    if (dos_path.empty()) {
      dir = ".";
    } else if (resolver_.ResolveExisting(dos_path, &dir) != kDosOk) {
      return 0;
    }
    if (statvfs(dir.c_str(), &vfs) != 0) return 0;
  }
  unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail);
  unsigned long long frsize = static_cast<unsigned long long>(vfs.f_frsize);
  const unsigned long long kMax = 0x7FFFFFFFFFFFFFFFull;
  if (frsize != 0 && avail > kMax / frsize) return static_cast<int64_t>(kMax);
  return static_cast<int64_t>(avail * frsize);
}

std::unique_ptr<DirectoryWatch> LinuxFileSystem::WatchDirectory(std::string_view dos_dir,
                                                                uint16_t* code) {
  uint16_t ignored = 0;
  uint16_t& rc = code != nullptr ? *code : ignored;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // A directory asked for as it is spelled on disk opens at once.
  std::string dir;
  int fd = -1;
  const bool tried = resolver_.ExactDirectoryOf(dos_dir, &dir);
  if (tried) fd = OpenRetrying(dir, flags);
  if (fd < 0 && (!tried || errno == ENOENT || errno == ENOTDIR)) {
    const bool missing = tried && errno == ENOENT;
    rc = missing ? resolver_.ResolveMissingExact(dos_dir, &dir)
                 : resolver_.ResolveExisting(dos_dir, &dir);
    if (rc != kDosOk) {
      rc = kDosPathNotFound;
      return nullptr;
    }
    fd = OpenRetrying(dir.empty() ? "." : dir, flags);
  }
  if (fd < 0) {
    rc = errno == ENOENT || errno == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound)
                                             : DosErrorFromErrno(errno);
    return nullptr;
  }
  rc = kDosOk;
  return std::make_unique<LinuxDirectoryWatch>(fd);
}

bool LinuxFileSystem::DriveMapped(char letter) {
  std::string root;
  return resolver_.DriveRoot(letter, &root) == kDosOk;
}

uint16_t LinuxFileSystem::Resolve(std::string_view dos_path, std::string* out) {
  return resolver_.ResolveExisting(dos_path, out);
}

namespace {

// The lock file at a Linux path, opened read-only (both locks need no more):
// created with mode 0660 when missing, never through a symbolic link, and
// only a plain file taken.
uint16_t OpenLockPath(const std::string& path, int* out) {
  *out = -1;
  int fd = -1;
  // A file removed between the two opens (its program done with it) is made
  // again on the next round.
  for (int round = 0; round < 4 && fd < 0; ++round) {
    fd =
        OpenRetrying(path, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
    if (fd >= 0) {
      // The umask would keep the group from a file the group shares.
      (void)::fchmod(fd, 0660);
      break;
    }
    if (errno != EEXIST) break;
    fd = OpenRetrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) break;
  }
  if (fd < 0) {
    // O_NOFOLLOW meeting a link; a folder on the way missing.
    if (errno == ELOOP) return kDosAccessDenied;
    if (errno == ENOENT) return kDosPathNotFound;
    return DosErrorFromErrno(errno);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  *out = fd;
  return kDosOk;
}

class LinuxLockFile : public LockFile {
 public:
  LinuxLockFile(std::string path, SharedLockKind kind, int fd)
      : path_(std::move(path)), kind_(kind), fd_(fd) {}
  ~LinuxLockFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  uint16_t TryLock() override {
    for (int round = 0; round < 8; ++round) {
      if (fd_ < 0) {
        const uint16_t rc = OpenLockPath(path_, &fd_);
        if (rc != kDosOk) return rc;
      }
      const uint16_t rc = Set(true);
      if (rc != kDosOk) return rc;
      if (StillNamed()) return kDosOk;
      // Held on a file the path no longer names: another program deleted or
      // replaced it, and takes its lock on the new one.
      ::close(fd_);
      fd_ = -1;
    }
    // Replaced again and again: someone is busy with it.
    return kDosLockViolation;
  }

  uint16_t Unlock() override { return fd_ < 0 ? static_cast<uint16_t>(kDosBadHandle) : Set(false); }

 private:
  uint16_t Set(bool on) {
    int rc;
    if (kind_ == SharedLockKind::kWholeFile) {
      do {
        rc = ::flock(fd_, on ? LOCK_SH | LOCK_NB : LOCK_UN);
      } while (rc != 0 && errno == EINTR);
    } else {
      struct flock fl {};
      fl.l_type = on ? F_RDLCK : F_UNLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      fl.l_pid = 0;
      do {
        rc = fcntl(fd_, F_OFD_SETLK, &fl);
      } while (rc != 0 && errno == EINTR);
    }
    if (rc == 0) return kDosOk;
    if (errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    return DosErrorFromErrno(errno);
  }

  bool StillNamed() const {
    struct stat held {
    }, named{};
    return fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  std::string path_;
  SharedLockKind kind_;
  int fd_;
};

}  // namespace

uint16_t LinuxFileSystem::OpenLockFile(std::string_view path, SharedLockKind kind,
                                       std::unique_ptr<LockFile>* out) {
  out->reset();
  if (path.empty()) return kDosFileNotFound;
  std::string name(path);
  int fd = -1;
  const uint16_t rc = OpenLockPath(name, &fd);
  if (rc != kDosOk) return rc;
  *out = std::make_unique<LinuxLockFile>(std::move(name), kind, fd);
  return kDosOk;
}

}  // namespace platform
