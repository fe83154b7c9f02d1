// File steps that tolerate other programs using the same files: sharing
// refusals (5) are retried, locked regions (33) retried with a pause. Failures
// are reported by a boolean plus the file variable's LastFileError, or by an
// error code result. Every step goes through the file system the file
// variable (or the whole-file operation) is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace msgbase {

constexpr int kRetryCount = 150;
constexpr int kRetryPauseMs = 100;
constexpr uint16_t kMissingFile = 8888;

// A file variable: the file system it lives on, a name bound to it, the
// sharing mode chosen before opening, the record size, the open file, and the
// outcome of its most recent AssignChecked, ResetRetry, RewriteChecked,
// ReadBlockRetry, WriteBlockRetry or SeekRecord (0 = success, else the DOS
// code), which callers copy into their own error results.
struct FileVar {
  explicit FileVar(platform::FileSystem& file_system) : fs(&file_system) {}
  platform::FileSystem* fs;
  std::string name;
  platform::Access access = platform::Access::kReadOnly;
  platform::Share share = platform::Share::kDenyNone;
  size_t record_size = 1;
  platform::DosFile file;
  uint16_t last_error = 0;
};

inline uint16_t LastFileError(const FileVar& f) { return f.last_error; }

bool AssignChecked(FileVar& f, std::string_view name);
// Opens the existing file in the mode chosen before (f.access).
bool ResetRetry(FileVar& f, size_t record_size);
// Creates (or empties) the file read-write.
bool RewriteChecked(FileVar& f, size_t record_size);
// Creates a file that does not exist yet, read-write; an existing name (a
// symbolic link planted there included) is refused with 80.
bool CreateNewChecked(FileVar& f, size_t record_size);
// Reads up to count records; *read is the number of whole records read.
bool ReadBlockRetry(FileVar& f, void* buffer, size_t count, size_t* read);
bool WriteBlockRetry(FileVar& f, const void* buffer, size_t count);
bool SeekRecord(FileVar& f, int64_t record);
void CloseFile(FileVar& f);

// Pauses on the file system's clock between attempts.
uint16_t LockRangeRetry(FileVar& f, uint32_t start, uint32_t length);
uint16_t LockRegion(FileVar& f, uint32_t start, uint32_t length);
uint16_t UnlockRegion(FileVar& f, uint32_t start, uint32_t length);
void CommitFile(FileVar& f);

// Whole-file operations by name.
bool FileExists(platform::FileSystem& fs, std::string_view name);
int32_t FileSizeOf(platform::FileSystem& fs, std::string_view name);
uint16_t ReadFileAt(platform::FileSystem& fs, std::string_view name, void* buffer, size_t count,
                    int32_t offset);
uint16_t ReadFileStart(platform::FileSystem& fs, std::string_view name, void* buffer, size_t count);
uint16_t WriteFileAt(platform::FileSystem& fs, std::string_view name, const void* buffer,
                     size_t count, int32_t offset);
uint16_t ExtendFile(platform::FileSystem& fs, std::string_view name, int32_t size);

// Deletes the plain files matching a pattern (DOS wildcards in its last
// part) that were last changed more than `max_age_seconds` before the file
// system's clock says it is now: what writers killed half way left behind.
// Returns how many went.
int RemoveFilesOlderThan(platform::FileSystem& fs, std::string_view dos_pattern,
                         int64_t max_age_seconds);

}  // namespace msgbase
