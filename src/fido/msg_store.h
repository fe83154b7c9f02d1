// A new *.MSG file, stored whole. The message is written under a temporary
// name of the area that no "*.MSG" listing shows, committed, and only then
// given its number by a hard link, which never replaces a file: a number
// taken meanwhile (by another node or the tosser) moves the message on to
// the next. The temporary name goes last. So N.msg is never seen empty or
// cut short: a writer killed at any step leaves at most its temporary file,
// which the next save into the area removes once it is an hour old.
//
// A file system without hard links (FAT, some network mounts) has the
// temporary file renamed to its number instead, by a rename that never
// replaces a file either. Where the file system cannot rename so, nothing is
// stored: the note says why and what the sysop can do, since a rename that
// may replace a file could empty another program's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace fido {

// The temporary files of the writers: "veltor-" + process id + ".tmp" (a
// further "-" + count when that name is taken).
inline constexpr std::string_view kTempFilePattern = "veltor-*.tmp";
// A temporary file this old is a left-over: no save takes an hour.
constexpr int64_t kLeftoverAgeSeconds = 60 * 60;
// Numbers tried one after another when each is taken meanwhile.
constexpr int kNumberAttempts = 1000;

// The name is one of the writers' temporary files (in any case).
bool IsTempFileName(std::string_view name);

struct StoredMsg {
  uint16_t code = 0;   // 0, or the DOS code of the step that failed
  int32_t number = 0;  // the number the message got (the last one tried on a failure)
  // Why nothing was stored and what to do, where the code alone does not say.
  std::string note;
};

// Stores `size` bytes as a new message file of `directory` (ending in "\"),
// numbered `first` or, when that is taken, the first free number after it.
StoredMsg StoreNewMsgFile(platform::FileSystem& fs, std::string_view directory,
                          const uint8_t* bytes, size_t size, int32_t first);

// Removes the writers' temporary files of `directory` that were last
// changed more than an hour before the file system's clock says it is now.
void RemoveLeftoverTempFiles(platform::FileSystem& fs, std::string_view directory);

}  // namespace fido
