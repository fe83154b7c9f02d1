// File steps that tolerate other programs using the same files: sharing
// refusals (5) are retried, locked regions (33) retried with a pause. Failures
// are reported by a boolean plus LastFileError(), or by an error code result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos_file.h"

namespace msgbase {

constexpr int kRetryCount = 150;
constexpr int kRetryPauseMs = 100;
constexpr uint16_t kMissingFile = 8888;

// Outcome of the most recent AssignChecked, ResetRetry, ReadBlockRetry,
// WriteBlockRetry.
uint16_t LastFileError();
void SetLastFileError(uint16_t code);

// The clock LockRangeRetry pauses on (the system clock unless a test sets one).
void SetRetryClock(platform::Clock* clock);

// A file variable: a name bound to it, the sharing mode chosen before opening,
// the record size, and the open file.
struct FileVar {
  std::string name;
  platform::Access access = platform::Access::kReadOnly;
  platform::Share share = platform::Share::kDenyNone;
  size_t record_size = 1;
  platform::DosFile file;
};

bool AssignChecked(FileVar& f, std::string_view name);
// Opens the existing file in the mode chosen before (f.access).
bool ResetRetry(FileVar& f, size_t record_size);
// Creates (or empties) the file read-write.
bool RewriteChecked(FileVar& f, size_t record_size);
// Reads up to count records; *read is the number of whole records read.
bool ReadBlockRetry(FileVar& f, void* buffer, size_t count, size_t* read);
bool WriteBlockRetry(FileVar& f, const void* buffer, size_t count);
bool SeekRecord(FileVar& f, int64_t record);
void CloseFile(FileVar& f);

uint16_t LockRangeRetry(FileVar& f, uint32_t start, uint32_t length);
uint16_t LockRegion(FileVar& f, uint32_t start, uint32_t length);
uint16_t UnlockRegion(FileVar& f, uint32_t start, uint32_t length);
void CommitFile(FileVar& f);

// Whole-file operations by name.
bool FileExists(std::string_view name);
int32_t FileSizeOf(std::string_view name);
uint16_t ReadFileAt(std::string_view name, void* buffer, size_t count, int32_t offset);
uint16_t ReadFileStart(std::string_view name, void* buffer, size_t count);
uint16_t WriteFileAt(std::string_view name, const void* buffer, size_t count, int32_t offset);
uint16_t ExtendFile(std::string_view name, int32_t size);

}  // namespace msgbase
