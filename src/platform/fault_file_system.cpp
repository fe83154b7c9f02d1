// The fault-injecting file system of the tests.
#include "platform/fault_file_system.h"

#include <algorithm>

#include "platform/dos_error.h"
#include "platform/name_parts.h"

namespace platform {

namespace {

// A file of the wrapped system whose every call passes the rules first.
class FaultFile : public File {
 public:
  // Keeps a plain reference to the file system and owns the wrapped file, so the FaultFileSystem
  // must outlive each file it hands out: even the destructor still calls back into it.
  FaultFile(FaultFileSystem& fs, std::string name, std::unique_ptr<File> base)
      : fs_(fs), name_(std::move(name)), base_(std::move(base)) {}
  // A file dropped without Close is closed here, which counts against kClose rules and shows in
  // the log like an explicit close. The code of that close is lost.
  ~FaultFile() override {
    if (open_) Close();
  }

  // The count is zeroed first, so a read failed by a rule reports no bytes. The log entry holds
  // the bytes asked for, not the bytes got.
  uint16_t Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    uint16_t rc = fs_.Check(FsOp::kRead, name_);
    if (rc == 0) rc = base_->Read(buffer, count, got);
    fs_.Note("read " + name_ + " " + std::to_string(count), rc);
    return rc;
  }
  uint16_t Write(const void* buffer, size_t count) override {
    size_t partial = 0;
    // Only writes hand Check a place for the partial count; it stays 0 unless a failing rule fills
    // it in.
    uint16_t rc = fs_.Check(FsOp::kWrite, name_, &partial);
    // With Partial(100), a write of 190 bytes puts the first 100 in the wrapped file and still
    // returns the rule's code. The minimum keeps a partial count larger than the block from
    // reading past the buffer, and the result of the short write is not looked at.
    if (rc != 0) {
      // A full disk may still take the first bytes of the block.
      if (partial > 0) base_->Write(buffer, std::min(partial, count));
    } else {
      rc = base_->Write(buffer, count);
    }
    fs_.Note("write " + name_ + " " + std::to_string(count), rc);
    return rc;
  }
  uint16_t Seek(int64_t offset) override {
    uint16_t rc = fs_.Check(FsOp::kSeek, name_);
    if (rc == 0) rc = base_->Seek(offset);
    fs_.Note("seek " + name_ + " " + std::to_string(offset), rc);
    return rc;
  }
  // Shares kSeek with Seek, so both kinds of call advance the same rule's counter.
  uint16_t SeekEnd(int64_t* size) override {
    uint16_t rc = fs_.Check(FsOp::kSeek, name_);
    if (rc == 0) rc = base_->SeekEnd(size);
    fs_.Note("seek " + name_ + " end", rc);
    return rc;
  }
  // Has no code to return, so no rule is asked; the call is only recorded.
  int64_t Position() override {
    fs_.Note("position " + name_, 0);
    return base_->Position();
  }
  int64_t Size() override {
    fs_.Note("file-size " + name_, 0);
    return base_->Size();
  }
  uint16_t LockRegion(uint32_t start, uint32_t length) override {
    uint16_t rc = fs_.Check(FsOp::kLock, name_);
    if (rc == 0) rc = base_->LockRegion(start, length);
    // UnlockRegion must build exactly the same text, since NoteLock finds the entry to remove by
    // comparing whole strings. Start 406 and length 2 give "NAME 406+2".
    const std::string key = name_ + " " + std::to_string(start) + "+" + std::to_string(length);
    fs_.Note("lock " + key, rc);
    if (rc == 0) fs_.NoteLock(key, true);
    return rc;
  }
  uint16_t UnlockRegion(uint32_t start, uint32_t length) override {
    uint16_t rc = fs_.Check(FsOp::kUnlock, name_);
    if (rc == 0) rc = base_->UnlockRegion(start, length);
    const std::string key = name_ + " " + std::to_string(start) + "+" + std::to_string(length);
    fs_.Note("unlock " + key, rc);
    // A failed unlock leaves the entry in place, so HeldLocks still reports the region.
    if (rc == 0) fs_.NoteLock(key, false);
    return rc;
  }
  uint16_t Truncate(int64_t size) override {
    uint16_t rc = fs_.Check(FsOp::kTruncate, name_);
    if (rc == 0) rc = base_->Truncate(size);
    fs_.Note("truncate " + name_ + " " + std::to_string(size), rc);
    return rc;
  }
  uint16_t Commit() override {
    uint16_t rc = fs_.Check(FsOp::kCommit, name_);
    if (rc == 0) rc = base_->Commit();
    fs_.Note("commit " + name_, rc);
    return rc;
  }
  uint16_t Close() override {
    // Cleared before anything can fail, so the destructor does not close a second time after a
    // close that returned an error.
    open_ = false;
    uint16_t rc = fs_.Check(FsOp::kClose, name_);
    // The descriptor goes whatever the close reports, as with close(2).
    uint16_t closed = base_->Close();
    // The rule's code wins over the one from the real close, which is reported only when no rule
    // failed the call.
    if (rc == 0) rc = closed;
    fs_.Note("close " + name_, rc);
    return rc;
  }

 private:
  FaultFileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> base_;
  bool open_ = true;
};

// A lock file of the wrapped system whose attempts pass the rules first
// (kLock, kUnlock). Its shared lock counts as held from a successful attempt
// until it is let go or the file closed.
class FaultLockFile : public LockFile {
 public:
  FaultLockFile(FaultFileSystem& fs, std::string path, std::unique_ptr<LockFile> base)
      : fs_(fs), path_(std::move(path)), base_(std::move(base)) {}
  // The wrapped lock file is destroyed before the log entry is made and the held entry removed, so
  // both describe something that has already happened. No rule is asked here.
  ~FaultLockFile() override {
    base_.reset();
    fs_.Note("close-lock " + path_, 0);
    if (held_) fs_.NoteLock(path_ + " shared", false);
  }
  uint16_t TryLock() override {
    uint16_t rc = fs_.Check(FsOp::kLock, path_);
    if (rc == 0) rc = base_->TryLock();
    fs_.Note("share-lock " + path_, rc);
    // Repeated successful attempts add one entry only, to match the single removal on unlock or
    // destruction.
    if (rc == 0 && !held_) fs_.NoteLock(path_ + " shared", true);
    // A failed attempt after a successful one does not clear the flag: the earlier lock still
    // counts as held.
    held_ = held_ || rc == 0;
    return rc;
  }
  uint16_t Unlock() override {
    uint16_t rc = fs_.Check(FsOp::kUnlock, path_);
    if (rc == 0) rc = base_->Unlock();
    fs_.Note("share-unlock " + path_, rc);
    if (rc == 0 && held_) fs_.NoteLock(path_ + " shared", false);
    // Stays true when the unlock fails, so the destructor still removes the entry later.
    held_ = held_ && rc != 0;
    return rc;
  }

 private:
  FaultFileSystem& fs_;
  std::string path_;
  std::unique_ptr<LockFile> base_;
  bool held_ = false;
};

// A directory watch of the wrapped system whose questions are recorded.
class RecordedWatch : public DirectoryWatch {
 public:
  RecordedWatch(FaultFileSystem& fs, std::string dir, std::unique_ptr<DirectoryWatch> base)
      : fs_(fs), dir_(std::move(dir)), base_(std::move(base)) {}
  // No operation in FsOp stands for a watch check, so it can be recorded but not failed.
  bool Changed() override {
    fs_.Note("watch-check " + dir_, 0);
    return base_->Changed();
  }

 private:
  FaultFileSystem& fs_;
  std::string dir_;
  std::unique_ptr<DirectoryWatch> base_;
};

}  // namespace

// The switch has no default, which lets a compiler warn when a new operation is added without a
// name. The final return serves values outside the enumeration.
const char* FsOpName(FsOp op) {
  switch (op) {
    case FsOp::kOpen:
      return "open";
    case FsOp::kCreate:
      return "create";
    case FsOp::kCreateNew:
      return "create-new";
    case FsOp::kOpenAppend:
      return "append";
    case FsOp::kRead:
      return "read";
    case FsOp::kWrite:
      return "write";
    case FsOp::kSeek:
      return "seek";
    case FsOp::kLock:
      return "lock";
    case FsOp::kUnlock:
      return "unlock";
    case FsOp::kCommit:
      return "commit";
    case FsOp::kClose:
      return "close";
    case FsOp::kFind:
      return "find";
    case FsOp::kExists:
      return "exists";
    case FsOp::kSize:
      return "size";
    case FsOp::kDelete:
      return "delete";
    case FsOp::kRename:
      return "rename";
    case FsOp::kFreeSpace:
      return "free-space";
    case FsOp::kTruncate:
      return "truncate";
    case FsOp::kLink:
      return "link";
  }
  return "?";
}

// The rule is live as soon as this returns, matching every name and every call until the chained
// setters narrow it. The returned reference is valid until ClearFaults.
FaultFileSystem::Rule& FaultFileSystem::Fail(FsOp op, uint16_t dos_code) {
  Rule rule;
  rule.op = op;
  rule.code = dos_code;
  rules_.push_back(std::move(rule));
  return rules_.back();
}

// The errno is translated once, here; the rule and the log hold only the DOS code.
FaultFileSystem::Rule& FaultFileSystem::FailErrno(FsOp op, int err) {
  return Fail(op, DosErrorFromErrno(err));
}

// Code 0 is what lets the call through: Check runs the action and then goes on to the rules after
// it.
FaultFileSystem::Rule& FaultFileSystem::When(FsOp op, std::function<void()> action) {
  Rule& rule = Fail(op, 0);
  rule.action = std::move(action);
  return rule;
}

// Rules are tried in the order they were added, and the first one that fails the call ends the
// search. Later rules then do not see that call, so their counters stand still.
uint16_t FaultFileSystem::Check(FsOp op, std::string_view name, size_t* partial) {
  for (Rule& r : rules_) {
    if (r.op != op) continue;
    if (!r.name_part.empty()) {
      // Names are matched without regard to case, as the program spells them
      // in several ways.
      if (LowerAsciiText(name).find(LowerAsciiText(r.name_part)) == std::string::npos) continue;
    }
    // Calls that match are counted even outside the rule's window, and before the action runs, so
    // an operation made by the action itself gets the next index. An action must not add or clear
    // rules, because this loop is still walking them.
    const int index = r.seen++;
    if (index < r.after) continue;
    // After(2).Times(3) lets indexes 0 and 1 pass, fails 2, 3 and 4, and lets 5 onwards pass.
    // Times(0) never fires; a negative count has no upper end.
    if (r.times >= 0 && index >= r.after + r.times) continue;
    if (r.action) r.action();
    if (r.code == 0) continue;
    ++failures_;
    if (partial != nullptr) *partial = r.partial_bytes;
    return r.code;
  }
  return 0;
}

void FaultFileSystem::Note(std::string entry, uint16_t code) {
  if (!recording_) return;
  if (code != 0) entry += " -> " + std::to_string(code);
  log_.push_back(std::move(entry));
}

void FaultFileSystem::NoteLock(const std::string& key, bool locked) {
  if (!recording_) return;
  if (locked) {
    locks_.push_back(key);
  } else {
    // Only the first equal entry goes. The same region locked through two files is listed twice
    // and needs two unlocks to disappear.
    auto it = std::find(locks_.begin(), locks_.end(), key);
    if (it != locks_.end()) locks_.erase(it);
  }
}

std::vector<std::string> FaultFileSystem::HeldLocks() const { return locks_; }

// The choice to wrap is made once, at opening. The name is copied because the file outlives the
// caller's view of it.
uint16_t FaultFileSystem::Wrap(uint16_t rc, std::string_view name, std::unique_ptr<File>* out) {
  if (rc == 0 && *out && (recording_ || !rules_.empty())) {
    *out = std::make_unique<FaultFile>(*this, std::string(name), std::move(*out));
  }
  return rc;
}

uint16_t FaultFileSystem::Open(std::string_view dos_name, Access access, Share share,
                               std::unique_ptr<File>* out) {
  uint16_t rc = Check(FsOp::kOpen, dos_name);
  // The wrapped open runs first, as an argument, and fills *out; Wrap then replaces that file with
  // one that owns it.
  if (rc == 0) rc = Wrap(base_.Open(dos_name, access, share, out), dos_name, out);
  Note(std::string("open ") + std::string(dos_name) +
           (access == Access::kReadOnly ? " ro" : " rw") +
           (share == Share::kDenyNone ? "" : " deny-write"),
       rc);
  return rc;
}

uint16_t FaultFileSystem::OpenListed(std::string_view dos_name, std::unique_ptr<File>* out) {
  // Uses the same operation as Open, so a kOpen rule counts both together.
  uint16_t rc = Check(FsOp::kOpen, dos_name);
  if (rc == 0) rc = Wrap(base_.OpenListed(dos_name, out), dos_name, out);
  Note("open " + std::string(dos_name) + " ro listed", rc);
  return rc;
}

uint16_t FaultFileSystem::Create(std::string_view dos_name, std::unique_ptr<File>* out) {
  uint16_t rc = Check(FsOp::kCreate, dos_name);
  if (rc == 0) rc = Wrap(base_.Create(dos_name, out), dos_name, out);
  Note("create " + std::string(dos_name), rc);
  return rc;
}

uint16_t FaultFileSystem::CreateNew(std::string_view dos_name, std::unique_ptr<File>* out) {
  uint16_t rc = Check(FsOp::kCreateNew, dos_name);
  if (rc == 0) rc = Wrap(base_.CreateNew(dos_name, out), dos_name, out);
  Note("create-new " + std::string(dos_name), rc);
  return rc;
}

uint16_t FaultFileSystem::OpenAppend(std::string_view dos_name, bool* created,
                                     std::unique_ptr<File>* out) {
  uint16_t rc = Check(FsOp::kOpenAppend, dos_name);
  if (rc == 0) rc = Wrap(base_.OpenAppend(dos_name, created, out), dos_name, out);
  Note("append " + std::string(dos_name), rc);
  return rc;
}

uint16_t FaultFileSystem::FindEntries(std::string_view dos_pattern, ListKind kind,
                                      std::vector<DirEntry>* out, bool with_sizes) {
  // Cleared before the rule is asked, so an injected failure leaves no entries from an earlier
  // search.
  out->clear();
  uint16_t rc = Check(FsOp::kFind, dos_pattern);
  if (rc == 0) rc = base_.FindEntries(dos_pattern, kind, out, with_sizes);
  Note("find " + std::string(dos_pattern), rc);
  return rc;
}

uint16_t FaultFileSystem::VisitAndWatch(std::string_view dos_pattern, ListKind kind,
                                        bool with_sizes, const std::function<void(DirEntry&)>& each,
                                        std::unique_ptr<DirectoryWatch>* watch) {
  watch->reset();
  uint16_t rc = Check(FsOp::kFind, dos_pattern);
  // When a rule fails the search, the visitor is not called at all and the watch stays empty.
  if (rc == 0) rc = base_.VisitAndWatch(dos_pattern, kind, with_sizes, each, watch);
  Note("find " + std::string(dos_pattern) + " watched", rc);
  if (*watch && recording_) {
    // The separator is kept: "C:\BBS\*.MSG" is recorded as "C:\BBS\", and a pattern without a
    // separator gives an empty directory name.
    const size_t cut = dos_pattern.find_last_of("\\/");
    const std::string dir(cut == std::string_view::npos ? std::string_view()
                                                        : dos_pattern.substr(0, cut + 1));
    *watch = std::make_unique<RecordedWatch>(*this, dir, std::move(*watch));
  }
  return rc;
}

bool FaultFileSystem::FileExists(std::string_view dos_name) {
  const uint16_t rc = Check(FsOp::kExists, dos_name);
  const bool exists = rc == 0 && base_.FileExists(dos_name);
  // The caller gets false either way; only the log tells an injected code from a file that is
  // really missing.
  Note("exists " + std::string(dos_name), rc != 0 ? rc : exists ? 0 : kDosFileNotFound);
  return exists;
}

int64_t FaultFileSystem::EntrySize(std::string_view dos_name) {
  const uint16_t rc = Check(FsOp::kSize, dos_name);
  // An injected failure looks to the caller like a missing entry, -1.
  const int64_t size = rc == 0 ? base_.EntrySize(dos_name) : -1;
  Note("size " + std::string(dos_name), rc != 0 ? rc : size >= 0 ? 0 : kDosFileNotFound);
  return size;
}

uint16_t FaultFileSystem::DeleteFile(std::string_view dos_name) {
  uint16_t rc = Check(FsOp::kDelete, dos_name);
  if (rc == 0) rc = base_.DeleteFile(dos_name);
  Note("delete " + std::string(dos_name), rc);
  return rc;
}

uint16_t FaultFileSystem::Rename(std::string_view from, std::string_view to) {
  // Rules match the source name only; text found just in the target does not trigger them. The
  // other two-name operations below do the same.
  uint16_t rc = Check(FsOp::kRename, from);
  if (rc == 0) rc = base_.Rename(from, to);
  Note("rename " + std::string(from) + " " + std::string(to), rc);
  return rc;
}

uint16_t FaultFileSystem::LinkNew(std::string_view from, std::string_view to) {
  uint16_t rc = Check(FsOp::kLink, from);
  if (rc == 0) rc = base_.LinkNew(from, to);
  Note("link " + std::string(from) + " " + std::string(to), rc);
  return rc;
}

uint16_t FaultFileSystem::RenameNew(std::string_view from, std::string_view to) {
  // Rename, RenameNew and ReplaceFile draw on the same kRename counters; the log tells them apart
  // by the last word.
  uint16_t rc = Check(FsOp::kRename, from);
  if (rc == 0) rc = base_.RenameNew(from, to);
  Note("rename " + std::string(from) + " " + std::string(to) + " new", rc);
  return rc;
}

uint16_t FaultFileSystem::ReplaceFile(std::string_view from, std::string_view to) {
  uint16_t rc = Check(FsOp::kRename, from);
  if (rc == 0) rc = base_.ReplaceFile(from, to);
  Note("rename " + std::string(from) + " " + std::string(to) + " replace", rc);
  return rc;
}

int64_t FaultFileSystem::FreeSpace(std::string_view dos_path) {
  const uint16_t rc = Check(FsOp::kFreeSpace, dos_path);
  Note("free-space " + std::string(dos_path), rc);
  // An injected failure shows as no free space, since there is no code to return.
  if (rc != 0) return 0;
  return base_.FreeSpace(dos_path);
}

std::unique_ptr<DirectoryWatch> FaultFileSystem::WatchDirectory(std::string_view dos_dir,
                                                                uint16_t* code) {
  // A local code lets the result be recorded even when the caller passes no pointer for it.
  uint16_t rc = 0;
  std::unique_ptr<DirectoryWatch> watch = base_.WatchDirectory(dos_dir, &rc);
  Note("watch " + std::string(dos_dir), rc);
  if (code != nullptr) *code = rc;
  if (watch && recording_) {
    watch = std::make_unique<RecordedWatch>(*this, std::string(dos_dir), std::move(watch));
  }
  return watch;
}

bool FaultFileSystem::DriveMapped(char letter) {
  const bool mapped = base_.DriveMapped(letter);
  // An unmapped drive is logged with a path error, though the caller sees only false.
  Note(std::string("drive ") + letter + ":", mapped ? 0 : kDosPathNotFound);
  return mapped;
}

uint16_t FaultFileSystem::Resolve(std::string_view dos_path, std::string* out) {
  const uint16_t rc = base_.Resolve(dos_path, out);
  Note("resolve " + std::string(dos_path), rc);
  return rc;
}

uint16_t FaultFileSystem::OpenLockFile(std::string_view path, SharedLockKind kind,
                                       std::unique_ptr<LockFile>* out) {
  out->reset();
  uint16_t rc = Check(FsOp::kOpen, path);
  std::unique_ptr<LockFile> base;
  if (rc == 0) rc = base_.OpenLockFile(path, kind, &base);
  Note(
      "lock-file " + std::string(path) + (kind == SharedLockKind::kWholeFile ? " flock" : " byte0"),
      rc);
  // Unlike ordinary files, lock files are wrapped even with recording off and no rules set, so
  // rules added later still reach them.
  if (rc == 0) *out = std::make_unique<FaultLockFile>(*this, std::string(path), std::move(base));
  return rc;
}

}  // namespace platform
