// The platform's file system: every file, directory, lock, free-space and
// clock question of the program goes through one FileSystem, so a test can
// hand in another (one that fails chosen operations, say) and the program
// cannot tell. Names are DOS path texts; the Linux backend resolves them
// (see dos_path.h). Every operation reports a DOS error code (0 = success).
//
// Locks are region locks on an open file: they belong to that open file (as a
// DOS handle's do), so closing another descriptor of the same file keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace platform {

enum class Access { kReadOnly, kReadWrite };
// Linux does not enforce sharing; the mode is kept so callers state it.
enum class Share { kDenyNone, kDenyWrite };

enum class ListKind {
  kPlainFiles,  // regular files (a symlink to a regular file counts)
  kAnyEntry,    // every entry but "." and ".."
};

struct DirEntry {
  std::string name;  // the name as it is on disk
  int64_t size = 0;
  // The last change, in seconds since 1970-01-01 00:00 UTC; -1 when the
  // listing was made without sizes (or the entry could not be asked).
  int64_t modified = -1;
  bool is_directory = false;
  bool is_regular = false;
};

// A directory kept open to notice when its entries change (a file added,
// removed or renamed): one fstat per question.
class DirectoryWatch {
 public:
  virtual ~DirectoryWatch() = default;
  // True when the directory changed since the watch began or since the last
  // call that answered true.
  virtual bool Changed() = 0;
};

// An open file.
class File {
 public:
  virtual ~File() = default;
  // Reads up to count bytes at the current position; *got is what was read.
  // The buffer is filled unless the file ends first: fewer bytes than asked
  // means the end of the file, and no further call is needed to find that
  // out (an implementation reading a pipe or a terminal reads on until it
  // has them all or meets the end).
  virtual uint16_t Read(void* buffer, size_t count, size_t* got) = 0;
  // Writes all count bytes at the current position; a short write is 39.
  virtual uint16_t Write(const void* buffer, size_t count) = 0;
  virtual uint16_t Seek(int64_t offset) = 0;
  virtual uint16_t SeekEnd(int64_t* size) = 0;
  virtual int64_t Position() = 0;  // -1 if unknown
  virtual int64_t Size() = 0;      // -1 if unknown
  // One attempt of an exclusive region lock on exactly [start, start+length).
  // Held by someone else: 33. A region of length 0 locks nothing.
  virtual uint16_t LockRegion(uint32_t start, uint32_t length) = 0;
  virtual uint16_t UnlockRegion(uint32_t start, uint32_t length) = 0;
  // Cuts the file to size bytes (DOS: a write of no bytes at that position);
  // the position is left where it was.
  virtual uint16_t Truncate(int64_t size) = 0;
  // Forces the file's data and directory entry out.
  virtual uint16_t Commit() = 0;
  virtual uint16_t Close() = 0;
};

// The shared locks of a lock file that the door and another program (a
// tosser) agree on.
enum class SharedLockKind {
  // flock(2) LOCK_SH on the whole file: kept out by the exclusive lock of
  // flock(1) ("flock PATH command") and of every program that uses flock.
  kWholeFile,
  // A read lock on byte 0, an open file description lock: kept out by a
  // write lock on byte 0, a classic record lock (fcntl F_SETLK, as hpt's
  // AdvisoryLock takes it) or another open file description's.
  kFirstByte,
};

// A lock file opened for its shared lock. Shared locks of other holders (the
// other nodes) do not keep it out; an exclusive one does. Closing it (the
// object destroyed) lets the lock go.
class LockFile {
 public:
  virtual ~LockFile() = default;
  // One attempt at the shared lock: 0 when it is held, 33 while another
  // program holds a lock that keeps it out. The lock held is always on the
  // file the path names at that moment: one removed or replaced at its path
  // while this one was open (a program that deletes its lock file when it is
  // done) is opened again (created again when missing) before the attempt
  // counts, so the lock never rests on a file no other program can find.
  virtual uint16_t TryLock() = 0;
  // Lets the lock go.
  virtual uint16_t Unlock() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file.
  virtual uint16_t Open(std::string_view dos_name, Access access, Share share,
                        std::unique_ptr<File>* out) = 0;
  // Creates a file read-write, emptying one that exists.
  virtual uint16_t Create(std::string_view dos_name, std::unique_ptr<File>* out) = 0;
  // Creates a file that must not exist yet (80 when it does); never follows a
  // symbolic link planted at the name.
  virtual uint16_t CreateNew(std::string_view dos_name, std::unique_ptr<File>* out) = 0;
  // Opens, read-only, a file a listing has just shown to be a plain file:
  // nothing is asked about it before or after (open, read, close is all).
  virtual uint16_t OpenListed(std::string_view dos_name, std::unique_ptr<File>* out) {
    return Open(dos_name, Access::kReadOnly, Share::kDenyNone, out);
  }
  // Opens for appending, creating the file when it is missing.
  virtual uint16_t OpenAppend(std::string_view dos_name, bool* created,
                              std::unique_ptr<File>* out) = 0;

  // Lists the entries of the directory part of dos_pattern whose names match
  // its last component (DOS wildcards), in the order the directory gives.
  // Returns 0, or 3 for a missing directory. Without sizes, an entry whose
  // kind the directory itself tells is not looked at further (size -1).
  virtual uint16_t FindEntries(std::string_view dos_pattern, ListKind kind,
                               std::vector<DirEntry>* out, bool with_sizes = true) = 0;
  // The entries FindEntries gives, in its order and with its code, handed to
  // `each` one by one as they are found: a large directory is gone through
  // without a copy of all of it held at once.
  virtual uint16_t VisitEntries(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                                const std::function<void(DirEntry&)>& each) {
    std::vector<DirEntry> all;
    const uint16_t rc = FindEntries(dos_pattern, kind, &all, with_sizes);
    for (DirEntry& e : all) each(e);
    return rc;
  }
  // VisitEntries, with a watch on the directory from the same look at it: the
  // watch starts from the directory as it was before its entries were read,
  // so whatever changes while they are read counts as a change. *watch is
  // nullptr when the directory cannot be listed (the code tells why).
  virtual uint16_t VisitAndWatch(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                                 const std::function<void(DirEntry&)>& each,
                                 std::unique_ptr<DirectoryWatch>* watch);
  // A plain file matching the name exists (dot files count; directories do not).
  virtual bool FileExists(std::string_view dos_name) = 0;
  // Size of the first entry matching the name, of any kind; -1 if none.
  virtual int64_t EntrySize(std::string_view dos_name) = 0;
  virtual uint16_t DeleteFile(std::string_view dos_name) = 0;
  virtual uint16_t Rename(std::string_view from, std::string_view to) = 0;
  // Gives the file `from` names a further name `to` (a hard link) where no
  // entry is yet: nothing is ever replaced, an entry at `to` (a symbolic link
  // included) is 80. 1 when the file system makes no hard links (FAT, some
  // network mounts).
  virtual uint16_t LinkNew(std::string_view from, std::string_view to) = 0;
  // Renames `from` to `to` where no entry is yet, in one step that never
  // replaces one (80 when one is there). 1 when the file system cannot
  // rename on that condition.
  virtual uint16_t RenameNew(std::string_view from, std::string_view to) = 0;
  // Renames `from` over `to` in one step: whoever opens `to` meets the old
  // file or the new one, never a part of either. A plain file at `to` first
  // gives `from` its read, write and execute bits, and its owner and group as
  // far as this process may hand them on; a symbolic link at `to` is itself
  // replaced, its target left alone. `from` must be a plain file with no
  // other name (5 otherwise: someone put a link there).
  virtual uint16_t ReplaceFile(std::string_view from, std::string_view to) = 0;
  // Free bytes of the file system that holds an existing directory or file
  // ("C:" alone names the drive's root, an empty text the current directory).
  // One that cannot be queried has 0 bytes free.
  virtual int64_t FreeSpace(std::string_view dos_path) = 0;
  // True when a drive letter (either case) stands for a folder.
  virtual bool DriveMapped(char letter) = 0;
  // A watch on an existing directory; nullptr when it cannot be opened, with
  // the DOS code in *code when one is given (3 for a directory that is not
  // there, as a listing of it gives).
  virtual std::unique_ptr<DirectoryWatch> WatchDirectory(std::string_view dos_dir,
                                                         uint16_t* code = nullptr) = 0;
  // The Linux path of an existing entry (for opening many files of one
  // directory by their names on disk). Codes as Open.
  virtual uint16_t Resolve(std::string_view dos_path, std::string* out) = 0;

  // Opens the lock file at `path` for its shared lock of the kind. The path
  // is a Linux path taken as it is spelled (a relative one from the current
  // directory), never a DOS text: the other program names the same file. A
  // file that is missing is created with mode 0660 whatever the umask, so the
  // users of a group (the tosser's and the doors') share it; a symbolic link,
  // or anything but a plain file, at the path is never followed or opened:
  // 5. A folder on the way that is not there is 3. Nothing is locked yet.
  // 1 where the system has no such locks.
  virtual uint16_t OpenLockFile(std::string_view path, SharedLockKind kind,
                                std::unique_ptr<LockFile>* out) {
    (void)path;
    (void)kind;
    out->reset();
    return 1;
  }

  // The clock of this system: dates written into files, log stamps, pauses
  // between retries.
  virtual Clock& clock() = 0;
};

// A file variable that owns its open file: the form the program's routines
// use. Opening through it picks the file system each time.
class DosFile {
 public:
  DosFile() = default;
  ~DosFile() { Close(); }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&&) noexcept = default;
  DosFile& operator=(DosFile&& other) noexcept {
    if (this != &other) {
      Close();
      file_ = std::move(other.file_);
    }
    return *this;
  }

  uint16_t Open(FileSystem& fs, std::string_view dos_name, Access access,
                Share share = Share::kDenyNone) {
    Close();
    return fs.Open(dos_name, access, share, &file_);
  }
  uint16_t Create(FileSystem& fs, std::string_view dos_name) {
    Close();
    return fs.Create(dos_name, &file_);
  }
  uint16_t CreateNew(FileSystem& fs, std::string_view dos_name) {
    Close();
    return fs.CreateNew(dos_name, &file_);
  }
  uint16_t OpenListed(FileSystem& fs, std::string_view dos_name) {
    Close();
    return fs.OpenListed(dos_name, &file_);
  }
  uint16_t OpenAppend(FileSystem& fs, std::string_view dos_name, bool* created) {
    Close();
    return fs.OpenAppend(dos_name, created, &file_);
  }

  bool is_open() const { return file_ != nullptr; }
  uint16_t Read(void* buffer, size_t count, size_t* got);
  uint16_t Write(const void* buffer, size_t count);
  uint16_t Seek(int64_t offset);
  uint16_t SeekEnd(int64_t* size);
  int64_t Position() const { return file_ ? file_->Position() : -1; }
  int64_t Size() const { return file_ ? file_->Size() : -1; }
  uint16_t LockRegion(uint32_t start, uint32_t length);
  uint16_t UnlockRegion(uint32_t start, uint32_t length);
  uint16_t Truncate(int64_t size);
  uint16_t Commit();
  // Closes the file; 6 when none is open.
  uint16_t Close();

 private:
  std::unique_ptr<File> file_;
};

// Reads a whole (small) file. Returns the DOS code.
uint16_t ReadWholeFile(FileSystem& fs, std::string_view dos_name, std::string* out);

}  // namespace platform
