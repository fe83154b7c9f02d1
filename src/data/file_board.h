// FBOARDS.DAT (132-byte records, one per file area) and a file area's list,
// the .DIR file (147-byte records, one per file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace data {

struct FileBoard {
  static constexpr size_t kEncodedLength = 132;

  std::string AreaName;   // string[39] at 0, may hold colour codes
  std::string ListName;   // string[8] at 40: the list is ListName + ".DIR"
  std::string FileDir;    // string[78] at 49
  uint8_t AreaLevel = 0;  // 128: lowest FileLevel that sees the area
  char AreaFlag = '@';    // 130: flag letter needed, "@" none

  static FileBoard DecodeFrom(const uint8_t* record);
  // An area the new files scan never lists: ListName begins with "@" or "`".
  bool Skipped() const;
};

struct FileListEntry {
  static constexpr size_t kEncodedLength = 147;
  // UploadDate has no size of its own: at most the room before ListFlags.
  static constexpr size_t kUploadDateCapacity = 145 - 134 - 1;

  std::string FileName;     // string[12] at 0; empty marks a free record
  std::string Description;  // string[120] at 13
  std::string UploadDate;   // string at 134: "MM/DD/YY"
  uint8_t ListFlags = 0;    // 145: bit 0 set = not listed

  static FileListEntry DecodeFrom(const uint8_t* record);
};

}  // namespace data
