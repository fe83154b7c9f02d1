// Directory search with DOS wildcards, and whole-entry queries by name.
#include "platform/dos_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/dos_path_internal.h"

namespace platform {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

void FillEntry(const std::string& path, const char* name, DirEntry* e) {
  e->name = name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) {
    e->size = 0;
    e->is_directory = false;
    e->is_regular = false;
    return;
  }
  e->is_directory = S_ISDIR(st.st_mode);
  e->is_regular = S_ISREG(st.st_mode);
  // A directory entry of a directory carries no size, as on DOS.
  e->size = e->is_directory ? 0 : static_cast<int64_t>(st.st_size);
}

// The first entry matching a name of the last component (wildcards allowed).
bool FirstMatch(std::string_view dos_name, ListKind kind, DirEntry* out) {
  std::string dir, name;
  SplitDosPath(dos_name, &dir, &name);
  if (name.empty()) return false;
  if (HasWildcard(name)) {
    std::vector<DirEntry> found;
    if (FindEntries(dos_name, kind, &found) != kDosOk || found.empty()) return false;
    *out = found.front();
    return true;
  }
  std::string path;
  if (ResolveExisting(dos_name, &path) != kDosOk) return false;
  std::string base = path;
  size_t slash = base.rfind('/');
  FillEntry(path, slash == std::string::npos ? base.c_str() : base.c_str() + slash + 1, out);
  if (kind == ListKind::kPlainFiles && !out->is_regular) return false;
  return true;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Dynamic programming from the back: next[j] tells whether the pattern from
  // i + 1 matches the name from j, cur[j] the same from i. No backtracking, so
  // any pattern costs at most pattern length x name length steps.
  const size_t m = pattern.size(), n = name.size();
  std::vector<char> next(n + 1, 0), cur(n + 1, 0);
  next[n] = 1;
  for (size_t i = m; i-- > 0;) {
    const char pc = pattern[i];
    for (size_t j = n + 1; j-- > 0;) {
      bool ok = false;
      if (pc == '*') {
        ok = next[j] || (j < n && cur[j + 1]);
      } else if (pc == '?') {
        if (j < n) ok = next[j + 1];
        // At the end of a name part a "?" may stand for nothing, as on DOS.
        if (!ok && (j == n || name[j] == '.')) {
          char after = i + 1 < m ? pattern[i + 1] : '\0';
          if (after == '\0' || after == '?' || after == '.') ok = next[j];
        }
      } else if (pc == '.') {
        if (j < n && name[j] == '.') ok = next[j + 1];
        // "NAME.*" and "NAME." also match a name without a dot.
        if (!ok && j == n) {
          std::string_view rest = pattern.substr(i + 1);
          ok = rest.empty() || rest == "*";
        }
      } else {
        ok = j < n && LowerAscii(pc) == LowerAscii(name[j]) && next[j + 1];
      }
      cur[j] = ok ? 1 : 0;
    }
    next.swap(cur);
  }
  return next[0] != 0;
}

uint16_t FindEntries(std::string_view dos_pattern, ListKind kind, std::vector<DirEntry>* out,
                     bool with_sizes) {
  out->clear();
  std::string dir_text, pattern;
  SplitDosPath(dos_pattern, &dir_text, &pattern);
  std::string dir;
  if (dir_text.empty()) {
    dir = ".";
  } else {
    uint16_t rc = ResolveExisting(dir_text, &dir);
    if (rc != kDosOk) return kDosPathNotFound;
  }
  if (pattern.empty()) return kDosOk;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return errno == ENOENT || errno == ENOTDIR ? static_cast<uint16_t>(kDosPathNotFound) : DosErrorFromErrno(errno);
  }
  std::string prefix = dir;
  if (prefix.back() != '/') prefix += '/';
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (!WildcardMatch(pattern, e->d_name)) continue;
    DirEntry entry;
    if (!with_sizes && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      entry.name = e->d_name;
      entry.is_regular = e->d_type == DT_REG;
      entry.is_directory = e->d_type == DT_DIR;
      entry.size = -1;
    } else {
      FillEntry(prefix + e->d_name, e->d_name, &entry);
    }
    if (kind == ListKind::kPlainFiles && !entry.is_regular) continue;
    out->push_back(std::move(entry));
  }
  closedir(d);
  return kDosOk;
}

bool FileExists(std::string_view dos_name) {
  DirEntry e;
  return FirstMatch(dos_name, ListKind::kPlainFiles, &e);
}

int64_t EntrySize(std::string_view dos_name) {
  DirEntry e;
  if (!FirstMatch(dos_name, ListKind::kAnyEntry, &e)) return -1;
  return e.size;
}

uint16_t DeleteFile(std::string_view dos_name) {
  std::string path;
  uint16_t rc = ResolveExisting(dos_name, &path);
  if (rc != kDosOk) return rc;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (unlink(path.c_str()) != 0) return DosErrorFromErrno(errno);
  return kDosOk;
}

int64_t FreeSpace(int drive) {
  std::string dir;
  if (drive == 0) {
    dir = ".";
  } else if (drive >= 1 && drive <= 26) {
    char text[4] = {static_cast<char>('A' + drive - 1), ':', '\\', 0};
    if (ResolveExisting(text, &dir) != kDosOk) return 0;
  } else {
    return 0;
  }
  struct statvfs vfs {};
  if (statvfs(dir.c_str(), &vfs) != 0) return 0;
  unsigned long long avail = static_cast<unsigned long long>(vfs.f_bavail);
  unsigned long long frsize = static_cast<unsigned long long>(vfs.f_frsize);
  const unsigned long long kMax = 0x7FFFFFFFFFFFFFFFull;
  if (frsize != 0 && avail > kMax / frsize) return static_cast<int64_t>(kMax);
  return static_cast<int64_t>(avail * frsize);
}

std::string CurrentDirectory() {
  std::string dir = CurrentDirectoryText();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace platform
