// Small pieces the file name and directory code of this folder shares among
// its source files (the path resolver, the Linux and the fault-injecting file
// systems, the wildcards). Not for use outside src/platform/.
#pragma once

#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace platform {

// True if the text begins with a drive: an ASCII letter and ":".
inline bool StartsWithDrive(std::string_view text) {
  return text.size() >= 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// True if two time stamps are the same to the nanosecond.
inline bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True for "." and "..", which every directory lists.
inline bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Adds a directory entry's name to a listing in the form
// DosPathResolver::KeepListing takes: the name and a NUL at the end of `names`,
// where it begins at the end of `starts`. False, with nothing added, once the
// names fill 4 GiB but 512 bytes: their starts must fit 32 bits.
inline bool AddListedName(const char* name, std::string* names, std::vector<uint32_t>* starts) {
  if (names->size() > UINT32_MAX - 512) return false;
  starts->push_back(static_cast<uint32_t>(names->size()));
  names->append(name);
  names->push_back('\0');
  return true;
}

}  // namespace platform
