// File steps that tolerate other programs using the same files.
#include "msgbase/file_routines.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/dos_error.h"
#include "platform/run_error.h"

namespace msgbase {

namespace {

// Bytes of `count` records, or false when that does not fit.
bool RecordBytes(const FileVar& f, size_t count, size_t* bytes) {
  size_t size = f.record_size == 0 ? 1 : f.record_size;
  // Dividing the largest size_t by count shows an overflow before the multiplication could wrap;
  // the count of 0 is tested first because it cannot be divided by.
  if (count != 0 && size > std::numeric_limits<size_t>::max() / count) return false;
  *bytes = count * size;
  return true;
}

}  // namespace

// A file still open in the variable is closed first, so one variable can serve several files in
// turn. The name is only stored here; whether it can be opened shows in ResetRetry.
bool AssignChecked(FileVar& f, std::string_view name) {
  if (f.file.is_open()) f.file.Close();
  f.name.assign(name);
  f.last_error = platform::kDosOk;
  return true;
}

bool ResetRetry(FileVar& f, size_t record_size) {
  f.record_size = record_size == 0 ? 1 : record_size;
  // Starting from "access denied" makes the loop run at least once. Only that code is tried again,
  // at once and without a pause; any other outcome ends the loop, and a refusal that lasts through
  // all 150 attempts is what the caller gets.
  uint16_t rc = platform::kDosAccessDenied;
  for (int attempt = 0; attempt < kRetryCount && rc == platform::kDosAccessDenied; ++attempt) {
    rc = f.file.Open(*f.fs, f.name, f.access, f.share);
  }
  f.last_error = rc;
  return rc == platform::kDosOk;
}

namespace {

// Makes the file with `make` (DosFile::Create or CreateNew), retried while
// another program holds it.
bool MakeChecked(FileVar& f, size_t record_size,
                 uint16_t (platform::DosFile::*make)(platform::FileSystem&, std::string_view)) {
  f.record_size = record_size == 0 ? 1 : record_size;
  // The mode stays in the variable, so a later ResetRetry on it opens for reading and writing too.
  f.access = platform::Access::kReadWrite;
  uint16_t rc = platform::kDosAccessDenied;
  for (int attempt = 0; attempt < kRetryCount && rc == platform::kDosAccessDenied; ++attempt) {
    rc = (f.file.*make)(*f.fs, f.name);
  }
  f.last_error = rc;
  return rc == platform::kDosOk;
}

}  // namespace

bool RewriteChecked(FileVar& f, size_t record_size) {
  return MakeChecked(f, record_size, &platform::DosFile::Create);
}

bool CreateNewChecked(FileVar& f, size_t record_size) {
  return MakeChecked(f, record_size, &platform::DosFile::CreateNew);
}

bool ReadBlockRetry(FileVar& f, void* buffer, size_t count, size_t* read) {
  if (read != nullptr) *read = 0;
  size_t bytes = 0;
  // A byte count that does not fit in size_t is refused before the file is touched.
  if (!RecordBytes(f, count, &bytes)) {
    f.last_error = platform::kDosInvalidFunction;
    return false;
  }
  // Each new attempt goes back to this position, so a refused read that had moved the file pointer
  // cannot make the next one skip data. A negative position is not one to go back to.
  int64_t start = f.file.Position();
  uint16_t rc = platform::kDosAccessDenied;
  size_t got = 0;
  for (int attempt = 0; attempt < kRetryCount && rc == platform::kDosAccessDenied; ++attempt) {
    if (attempt > 0 && start >= 0) f.file.Seek(start);
    rc = f.file.Read(buffer, bytes, &got);
  }
  f.last_error = rc;
  if (rc != platform::kDosOk) return false;
  size_t size = f.record_size == 0 ? 1 : f.record_size;
  // The division drops a record cut short: 10 bytes read with a record size of 4 count as 2
  // records, though all 10 are in the buffer.
  size_t records = got / size;
  if (read != nullptr) {
    *read = records;
  } else if (records < count) {
    // Without a place for the count, fewer records than asked is a read past
    // the end of the file.
    f.last_error = platform::kReadPastEnd;
    return false;
  }
  return true;
}

bool WriteBlockRetry(FileVar& f, const void* buffer, size_t count) {
  size_t bytes = 0;
  if (!RecordBytes(f, count, &bytes)) {
    f.last_error = platform::kDosInvalidFunction;
    return false;
  }
  // As in ReadBlockRetry, a repeated write must start where the first did, or the records would
  // land further on in the file.
  int64_t start = f.file.Position();
  uint16_t rc = platform::kDosAccessDenied;
  for (int attempt = 0; attempt < kRetryCount && rc == platform::kDosAccessDenied; ++attempt) {
    if (attempt > 0 && start >= 0) f.file.Seek(start);
    rc = f.file.Write(buffer, bytes);
  }
  f.last_error = rc;
  return rc == platform::kDosOk;
}

bool SeekRecord(FileVar& f, int64_t record) {
  size_t size = f.record_size == 0 ? 1 : f.record_size;
  // Tests the range before multiplying, since signed overflow is undefined. Record 3 of size 128
  // then means byte 384.
  if (record < 0 || record > std::numeric_limits<int64_t>::max() / static_cast<int64_t>(size)) {
    f.last_error = platform::kDosInvalidFunction;
    return false;
  }
  uint16_t rc = f.file.Seek(record * static_cast<int64_t>(size));
  f.last_error = rc;
  return rc == platform::kDosOk;
}

void CloseFile(FileVar& f) {
  if (f.file.is_open()) f.file.Close();
}

// "Invalid function" counts as success, so callers go on without a lock where region locking is
// not available. The result is only returned; last_error keeps its earlier value.
uint16_t LockRegion(FileVar& f, uint32_t start, uint32_t length) {
  uint16_t rc = f.file.LockRegion(start, length);
  return rc == platform::kDosInvalidFunction ? static_cast<uint16_t>(platform::kDosOk) : rc;
}

uint16_t UnlockRegion(FileVar& f, uint32_t start, uint32_t length) {
  uint16_t rc = f.file.UnlockRegion(start, length);
  return rc == platform::kDosInvalidFunction ? static_cast<uint16_t>(platform::kDosOk) : rc;
}

uint16_t LockRangeRetry(FileVar& f, uint32_t start, uint32_t length) {
  uint16_t rc = platform::kDosOk;
  // Only a lock violation is waited for. With 150 attempts and a pause before each but the first,
  // the pauses add up to 14.9 seconds before the violation is returned.
  for (int attempt = 0; attempt < kRetryCount; ++attempt) {
    if (attempt > 0) f.fs->clock().SleepMs(kRetryPauseMs);
    rc = LockRegion(f, start, length);
    if (rc != platform::kDosLockViolation) return rc;
  }
  return rc;
}

// The outcome of the commit is dropped, so callers cannot learn of a failure here.
void CommitFile(FileVar& f) {
  if (f.file.is_open()) f.file.Commit();
}

bool FileExists(platform::FileSystem& fs, std::string_view name) { return fs.FileExists(name); }

int32_t FileSizeOf(platform::FileSystem& fs, std::string_view name) {
  int64_t size = fs.EntrySize(name);
  // A size beyond 32 bits is held at the largest int32_t, as the plain cast could turn it
  // negative.
  if (size > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(size);
}

uint16_t ReadFileAt(platform::FileSystem& fs, std::string_view name, void* buffer, size_t count,
                    int32_t offset) {
  if (!FileExists(fs, name)) return kMissingFile;
  FileVar f(fs);
  f.access = platform::Access::kReadOnly;
  f.share = platform::Share::kDenyNone;
  uint16_t rc = platform::kDosOk;
  if (!AssignChecked(f, name)) return LastFileError(f);
  if (!ResetRetry(f, 1)) return LastFileError(f);
  size_t got = 0;
  if (!SeekRecord(f, offset)) {
    rc = LastFileError(f);
  } else if (!ReadBlockRetry(f, buffer, count, &got)) {
    rc = LastFileError(f);
  }
  CloseFile(f);
  return rc;
}

uint16_t ReadFileStart(platform::FileSystem& fs, std::string_view name, void* buffer,
                       size_t count) {
  return ReadFileAt(fs, name, buffer, count, 0);
}

namespace {

// Opens a file for writing as WriteFileAt does: created when missing.
bool OpenForWriting(FileVar& f, std::string_view name) {
  f.access = platform::Access::kReadWrite;
  f.share = platform::Share::kDenyNone;
  if (!AssignChecked(f, name)) return false;
  // A missing file is made new, never through a link planted at its name; one
  // another program made meanwhile is opened as it is.
  if (!FileExists(*f.fs, name)) {
    if (CreateNewChecked(f, 1)) return true;
    if (f.last_error != platform::kDosFileExists) return false;
  }
  return ResetRetry(f, 1);
}

}  // namespace

// Replaces count bytes from offset on and leaves the others as they are. The code returned is that
// of the first step that failed.
uint16_t WriteFileAt(platform::FileSystem& fs, std::string_view name, const void* buffer,
                     size_t count, int32_t offset) {
  FileVar f(fs);
  if (!OpenForWriting(f, name)) return LastFileError(f);
  uint16_t rc = platform::kDosOk;
  if (!SeekRecord(f, offset)) {
    rc = LastFileError(f);
  } else if (!WriteBlockRetry(f, buffer, count)) {
    rc = LastFileError(f);
  }
  CloseFile(f);
  return rc;
}

uint16_t ExtendFile(platform::FileSystem& fs, std::string_view name, int32_t size) {
  constexpr int64_t kBlock = 8000;
  FileVar f(fs);
  if (!OpenForWriting(f, name)) return LastFileError(f);
  int64_t length = 0;
  // Gives the present length and leaves the position at the end, so the zeros below are appended.
  // A file already long enough is left as it is, never cut.
  uint16_t rc = f.file.SeekEnd(&length);
  if (rc == platform::kDosOk && length < size) {
    std::vector<uint8_t> zeros(kBlock, 0);
    // Whole blocks go out while more than one block is missing, then the rest in one write: from 0
    // to 20000 that is 8000, 8000 and 4000.
    while (rc == platform::kDosOk && length < static_cast<int64_t>(size) - kBlock) {
      if (!WriteBlockRetry(f, zeros.data(), kBlock))
        rc = LastFileError(f);
      else
        length += kBlock;
    }
    if (rc == platform::kDosOk && length < size) {
      if (!WriteBlockRetry(f, zeros.data(), static_cast<size_t>(size - length))) {
        rc = LastFileError(f);
      }
    }
  }
  CloseFile(f);
  return rc;
}

int RemoveFilesOlderThan(platform::FileSystem& fs, std::string_view dos_pattern,
                         int64_t max_age_seconds) {
  std::vector<platform::DirEntry> found;
  if (fs.FindEntries(dos_pattern, platform::ListKind::kPlainFiles, &found, /*with_sizes=*/true) !=
      platform::kDosOk) {
    return 0;
  }
  // The entries carry bare names, so the pattern's directory, with its separator, is put before
  // them: "C:\MSGS\*.TMP" gives "C:\MSGS\". A pattern without a separator gives an empty prefix.
  const size_t cut = dos_pattern.find_last_of("\\/");
  const std::string dir(cut == std::string_view::npos ? std::string_view()
                                                      : dos_pattern.substr(0, cut + 1));
  const int64_t now = fs.clock().EpochSeconds();
  int removed = 0;
  for (const platform::DirEntry& e : found) {
    // An entry with a negative time is kept, its age being unknown. So is one exactly at the
    // limit: with 3600, a file 3600 seconds old stays and one of 3601 goes.
    if (e.modified < 0 || now - e.modified <= max_age_seconds) continue;
    // A file that cannot be deleted is passed over and not counted; the others are still tried.
    if (fs.DeleteFile(dir + e.name) == platform::kDosOk) ++removed;
  }
  return removed;
}

}  // namespace msgbase
