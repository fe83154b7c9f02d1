// A file system that forwards to another and fails the operations a test
// chooses: any operation, on any file whose name holds a given text, with a
// DOS code (or the DOS code of an errno), after a number of calls that
// succeed, for a number of calls. It also records every operation it sees, so
// a test can check what was opened, locked and left.
//
//   platform::FaultFileSystem faults(real);
//   faults.Fail(FsOp::kWrite, platform::kDosDiskFull).Matching(".msg");
//   faults.Fail(FsOp::kLock, platform::kDosLockViolation).After(2).Times(3);
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

enum class FsOp {
  kOpen,
  kCreate,
  kCreateNew,
  kOpenAppend,
  kRead,
  kWrite,
  kSeek,
  kLock,
  kUnlock,
  kCommit,
  kClose,
  kFind,
  kExists,
  kSize,
  kDelete,
  kRename,
  kFreeSpace,
  kTruncate,
  kLink,
};

const char* FsOpName(FsOp op);

class FaultFileSystem : public FileSystem {
 public:
  // A chosen failure; the setters return the rule so they can be chained.
  struct Rule {
    FsOp op = FsOp::kOpen;
    uint16_t code = 0;
    std::string name_part;  // empty: every name
    int after = 0;          // calls that still succeed first
    int times = -1;         // failures to give, -1 for every call after
    // kWrite: bytes that still reach the file before the failure (a write
    // cut short by a full disk).
    size_t partial_bytes = 0;
    int seen = 0;  // matching calls so far
    // Run when the rule takes a call (before it fails it, if its code is not
    // 0): another process can act at that very moment.
    std::function<void()> action;
    Rule& Matching(std::string part) {
      name_part = std::move(part);
      return *this;
    }
    Rule& After(int calls) {
      after = calls;
      return *this;
    }
    Rule& Times(int count) {
      times = count;
      return *this;
    }
    Rule& Partial(size_t bytes) {
      partial_bytes = bytes;
      return *this;
    }
  };

  explicit FaultFileSystem(FileSystem& base) : base_(base) {}

  // Fails op with a DOS code.
  Rule& Fail(FsOp op, uint16_t dos_code);
  // Fails op with the DOS code the Linux backend gives for errno.
  Rule& FailErrno(FsOp op, int err);
  // Runs an action at a chosen call of op and lets the call through.
  Rule& When(FsOp op, std::function<void()> action);
  void ClearFaults() { rules_.clear(); }
  // Failures given so far.
  int failures() const { return failures_; }

  // "open NAME rw", "write NAME 190", "seek NAME 0", "lock NAME 406+2",
  // "close NAME", "find PATTERN", "exists NAME", "size NAME", "watch DIR",
  // "watch-check DIR", "resolve PATH", ...: every question asked of the file
  // system or of a file it handed out; a failed operation (a missing file for
  // "exists" and "size") ends with " -> code".
  const std::vector<std::string>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // Recording is on from the start. Off, and with no rule set, files opened
  // are handed out as the wrapped system gives them: a benchmark then runs at
  // the speed of the real thing. (Rules apply to files opened after them.)
  void set_recording(bool on) { recording_ = on; }
  // Region locks taken through this file system and not yet released
  // ("NAME 406+2"), whether or not their file was closed since.
  std::vector<std::string> HeldLocks() const;

  uint16_t Open(std::string_view dos_name, Access access, Share share,
                std::unique_ptr<File>* out) override;
  uint16_t Create(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t CreateNew(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t OpenListed(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t OpenAppend(std::string_view dos_name, bool* created,
                      std::unique_ptr<File>* out) override;
  uint16_t VisitAndWatch(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                         const std::function<void(DirEntry&)>& each,
                         std::unique_ptr<DirectoryWatch>* watch) override;
  uint16_t FindEntries(std::string_view dos_pattern, ListKind kind, std::vector<DirEntry>* out,
                       bool with_sizes = true) override;
  bool FileExists(std::string_view dos_name) override;
  int64_t EntrySize(std::string_view dos_name) override;
  uint16_t DeleteFile(std::string_view dos_name) override;
  uint16_t Rename(std::string_view from, std::string_view to) override;
  // "link FROM TO": a kLink rule.
  uint16_t LinkNew(std::string_view from, std::string_view to) override;
  // "rename FROM TO new" and "rename FROM TO replace": kRename rules.
  uint16_t RenameNew(std::string_view from, std::string_view to) override;
  uint16_t ReplaceFile(std::string_view from, std::string_view to) override;
  int64_t FreeSpace(std::string_view dos_path) override;
  std::unique_ptr<DirectoryWatch> WatchDirectory(std::string_view dos_dir,
                                                 uint16_t* code = nullptr) override;
  bool DriveMapped(char letter) override;
  uint16_t Resolve(std::string_view dos_path, std::string* out) override;
  // "lock-file PATH flock" (or "byte0"), a kOpen rule; then "share-lock
  // PATH" and "share-unlock PATH" (kLock, kUnlock rules) and "close-lock
  // PATH". A shared lock held shows in HeldLocks as "PATH shared".
  uint16_t OpenLockFile(std::string_view path, SharedLockKind kind,
                        std::unique_ptr<LockFile>* out) override;
  Clock& clock() override { return base_.clock(); }

  // For the files it hands out.
  // The code to fail a call with, 0 to let it through; counts the call.
  uint16_t Check(FsOp op, std::string_view name, size_t* partial = nullptr);
  void Note(std::string entry, uint16_t code);
  void NoteLock(const std::string& key, bool locked);

 private:
  uint16_t Wrap(uint16_t rc, std::string_view name, std::unique_ptr<File>* out);

  FileSystem& base_;
  std::deque<Rule> rules_;  // a deque: a rule handed out stays where it is
  std::vector<std::string> log_;
  std::vector<std::string> locks_;
  int failures_ = 0;
  bool recording_ = true;
};

}  // namespace platform
