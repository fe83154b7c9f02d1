// Directory search with DOS wildcards, and whole-entry queries by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ListKind {
  kPlainFiles,  // regular files (a symlink to a regular file counts)
  kAnyEntry,    // every entry but "." and ".."
};

struct DirEntry {
  std::string name;  // the name as it is on disk
  int64_t size = 0;
  bool is_directory = false;
  bool is_regular = false;
};

// True if a DOS wildcard pattern ("*.MSG", "?.*") matches a name; "*" and "?"
// as DOS has them, letters compared without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Lists the entries of the directory part of dos_pattern whose names match its
// last component. The list is in the order the directory gives. Returns 0, or
// the DOS code of a missing directory (3). Without sizes, an entry whose kind
// the directory itself tells is not looked at further and its size reads -1.
uint16_t FindEntries(std::string_view dos_pattern, ListKind kind, std::vector<DirEntry>* out,
                     bool with_sizes = true);

// A plain file matching the name exists (dot files count; directories do not).
bool FileExists(std::string_view dos_name);
// Size of the first entry matching the name, of any kind; -1 if none.
int64_t EntrySize(std::string_view dos_name);
// Deletes a file; returns the DOS code.
uint16_t DeleteFile(std::string_view dos_name);
// Free bytes of a drive: 0 = the current directory's, 1 = A: ... 26 = Z:
// through dosdevices/. A drive that cannot be queried has 0 bytes free.
int64_t FreeSpace(int drive);
// The current directory as a text (no trailing separator unless it is "/").
std::string CurrentDirectory();

}  // namespace platform
