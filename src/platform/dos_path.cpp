// The path resolver: DOS path texts to Linux paths.
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_error.h"
#include "platform/name_parts.h"

namespace platform {

namespace {

constexpr size_t kCacheSlots = 8;
// Seconds a directory's last change must lie before its listing for a name
// the listing lacks to be missing: more than the coarsest time stamps of the
// file systems a BBS keeps its files on (2 s on FAT).
constexpr time_t kSettledSeconds = 3;

std::string Join(const std::string& dir, std::string_view name) {
  std::string out = dir;
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(name);
  return out;
}

int CompareFolded(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = LowerAscii(a[i]), y = LowerAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Reads the names of a directory into one block, NUL after each, and their
// starts in the listing's order. False if it cannot be read.
bool ListNames(const std::string& dir, std::string* names, std::vector<uint32_t>* starts) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  names->clear();
  starts->clear();
  while (dirent* e = readdir(d)) {
    if (IsDotEntry(e->d_name)) continue;
    if (!AddListedName(e->d_name, names, starts)) break;  // 4 GiB of names: no more are kept
  }
  closedir(d);
  return true;
}

void SortNames(const std::string& names, std::vector<uint32_t>* starts) {
  const char* base = names.data();
  std::sort(starts->begin(), starts->end(), [base](uint32_t a, uint32_t b) {
    const std::string_view x(base + a), y(base + b);
    const int folded = CompareFolded(x, y);
    return folded != 0 ? folded < 0 : x < y;
  });
}

bool EntryExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct ParsedPath {
  std::string root;                     // "" relative, "/" or the drive's directory
  std::vector<std::string_view> parts;  // components, separators collapsed
  bool has_drive = false;
  char drive = 0;
};

void Parse(std::string_view text, ParsedPath* p) {
  size_t i = 0;
  if (StartsWithDrive(text)) {
    p->has_drive = true;
    p->drive = LowerAscii(text[0]);
    i = 2;
  } else if (!text.empty() && IsSeparator(text[0])) {
    p->root = "/";
  }
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    // Blanks at the end of a name part mean nothing, as on DOS.
    size_t end = i;
    while (end > start && text[end - 1] == ' ') --end;
    if (end > start) p->parts.push_back(text.substr(start, end - start));
  }
}

// A text the parser and the joining of its parts give back unchanged: no
// drive, no "\", no repeated "/", no name part ending in a blank, not empty,
// no separator at the end.
bool IsPlainLinuxPath(std::string_view text) {
  if (text.empty() || text.back() == '/' || text.back() == ' ') return false;
  if (StartsWithDrive(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') return false;
    if (c == '/' && i > 0 && (text[i - 1] == '/' || text[i - 1] == ' ')) return false;
  }
  return true;
}

std::string CurrentDirectoryText() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

}  // namespace

DosPathResolver::DosPathResolver(std::string start_dir)
    : start_dir_(start_dir.empty() ? CurrentDirectoryText() : std::move(start_dir)) {}

const std::string& DosPathResolver::StartDirectory() { return start_dir_; }

timespec DosPathResolver::RealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

bool DosPathResolver::CachedListing::Settled() const {
  const timespec& last =
      mtime.tv_sec > ctime.tv_sec || (mtime.tv_sec == ctime.tv_sec && mtime.tv_nsec > ctime.tv_nsec)
          ? mtime
          : ctime;
  return last.tv_sec < taken.tv_sec - kSettledSeconds;
}

const DosPathResolver::CachedListing* DosPathResolver::Listing(const std::string& dir, bool fresh) {
  const timespec taken = Now();
  struct stat st {};
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return nullptr;
  CachedListing* slot = nullptr;
  for (auto& kept : cache_) {
    if (kept.path == dir) slot = &kept;
  }
  if (slot != nullptr && !fresh && slot->dev == st.st_dev && slot->ino == st.st_ino &&
      SameTime(slot->mtime, st.st_mtim) && SameTime(slot->ctime, st.st_ctim)) {
    if (!slot->sorted) {
      SortNames(slot->names, &slot->starts);
      slot->sorted = true;
    }
    return slot;
  }
  std::string names;
  std::vector<uint32_t> starts;
  ++listings_;
  if (!ListNames(dir, &names, &starts)) return nullptr;
  KeepListing(dir, st, taken, std::move(names), std::move(starts));
  slot = &cache_.back();
  SortNames(slot->names, &slot->starts);
  slot->sorted = true;
  return slot;
}

void DosPathResolver::KeepListing(const std::string& dir, const struct stat& st,
                                  const timespec& taken, std::string names,
                                  std::vector<uint32_t> starts) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->path == dir) {
      cache_.erase(it);
      break;
    }
  }
  if (cache_.size() >= kCacheSlots) {
    // The smallest listing goes (the oldest of those as small): a large
    // directory (the folder of many areas, say) stays while the small ones
    // of the areas in it come and go, and is not listed again for each name
    // looked up in it.
    auto smallest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->starts.size() < smallest->starts.size()) smallest = it;
    }
    cache_.erase(smallest);
  }
  CachedListing slot;
  slot.path = dir;
  slot.dev = st.st_dev;
  slot.ino = st.st_ino;
  slot.mtime = st.st_mtim;
  slot.ctime = st.st_ctim;
  slot.taken = taken;
  names.shrink_to_fit();
  starts.shrink_to_fit();
  slot.names = std::move(names);
  slot.starts = std::move(starts);
  slot.sorted = false;
  cache_.push_back(std::move(slot));
}

// The spelling on disk of `name` inside `dir`: the exact spelling if it exists,
// else the first case-insensitive match in byte order. False if none.
bool DosPathResolver::MatchComponent(const std::string& dir, std::string_view name,
                                     std::string* found) {
  return FindComponent(dir, name, found, /*exact_missing=*/false) == Match::kFound;
}

DosPathResolver::Match DosPathResolver::FindComponent(const std::string& dir, std::string_view name,
                                                      std::string* found, bool exact_missing) {
  if (name.find('\0') != std::string_view::npos) return Match::kAbsent;
  if (name == "." || name == "..") {
    *found = std::string(name);
    return Match::kFound;
  }
  std::string exact(name);
  if (!exact_missing && EntryExists(Join(dir, exact))) {
    *found = exact;
    return Match::kFound;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const CachedListing* listing = Listing(dir, attempt == 1);
    if (listing == nullptr) return Match::kNoDirectory;
    auto it = std::lower_bound(listing->starts.begin(), listing->starts.end(), name,
                               [listing](uint32_t entry, std::string_view wanted) {
                                 return CompareFolded(listing->Name(entry), wanted) < 0;
                               });
    const bool listed = it != listing->starts.end() && CompareFolded(listing->Name(*it), name) == 0;
    if (listed && EntryExists(Join(dir, listing->Name(*it)))) {
      *found = std::string(listing->Name(*it));
      return Match::kFound;
    }
    // A kept listing may be older than the directory's last change within the
    // time stamps' resolution: a hit that has gone, or a miss in a directory
    // changed just before it was listed, lists again. A miss in a settled
    // listing is final.
    if (!listed && listing->Settled()) return Match::kAbsent;
  }
  return Match::kAbsent;
}

uint16_t DosPathResolver::DriveRoot(char letter, std::string* out) {
  std::string devices;
  if (!MatchComponent(StartDirectory(), "dosdevices", &devices)) return kDosPathNotFound;
  std::string dev_dir = Join(StartDirectory(), devices);
  std::string entry;
  char name[3] = {LowerAscii(letter), ':', 0};
  if (!MatchComponent(dev_dir, name, &entry)) return kDosPathNotFound;
  std::string root = Join(dev_dir, entry);
  if (!IsDirectory(root)) return kDosPathNotFound;
  *out = root;
  return kDosOk;
}

// Resolves all components but the last (which is returned in *last, empty when
// the text names a directory by a trailing separator or a bare root).
uint16_t DosPathResolver::ResolveDirectories(std::string_view dos_path, std::string* dir,
                                             std::string_view* last, bool* bare_root) {
  ParsedPath p;
  Parse(dos_path, &p);
  if (p.has_drive) {
    uint16_t rc = DriveRoot(p.drive, &p.root);
    if (rc != kDosOk) return rc;
  }
  *dir = p.root;
  *bare_root = p.parts.empty() && (p.has_drive || !p.root.empty());
  if (p.parts.empty()) {
    *last = std::string_view();
    return kDosOk;
  }
  for (size_t i = 0; i + 1 < p.parts.size(); ++i) {
    std::string found;
    if (!MatchComponent(*dir, p.parts[i], &found)) return kDosPathNotFound;
    std::string next = dir->empty() ? found : Join(*dir, found);
    if (!IsDirectory(next)) return kDosPathNotFound;
    *dir = next;
  }
  *last = p.parts.back();
  return kDosOk;
}

// The whole text with its components spelled as given: when that entry exists,
// every component exists in exactly that spelling, which is what the
// component-by-component match would choose. One system call instead of one per
// component, for the common case of names asked for as they are on disk.
bool DosPathResolver::ExactPathOf(std::string_view dos_path, std::string* out) {
  if (dos_path.find('\0') != std::string_view::npos || EndsWithSeparator(dos_path)) return false;
  if (IsPlainLinuxPath(dos_path)) {
    // Nothing to collapse, map or drop: the text is its own path.
    out->assign(dos_path);
    return true;
  }
  ParsedPath p;
  Parse(dos_path, &p);
  if (p.parts.empty()) return false;
  if (p.has_drive && DriveRoot(p.drive, &p.root) != kDosOk) return false;
  std::string path = p.root;
  for (std::string_view part : p.parts) path = path.empty() ? std::string(part) : Join(path, part);
  *out = std::move(path);
  return true;
}

bool DosPathResolver::ExactDirectoryOf(std::string_view dos_dir, std::string* out) {
  while (EndsWithSeparator(dos_dir)) dos_dir.remove_suffix(1);
  if (dos_dir.empty() || (dos_dir.size() == 2 && StartsWithDrive(dos_dir))) return false;
  return ExactPathOf(dos_dir, out);
}

uint16_t DosPathResolver::DirectoriesOf(std::string_view dos_path, std::string* dir,
                                        std::string_view* last, bool* bare_root, bool* cached) {
  *cached = false;
  std::string dir_text, name;
  SplitDosPath(dos_path, &dir_text, &name);
  if (!dir_text.empty() && !name.empty()) {
    auto it = resolved_dirs_.find(dir_text);
    if (it != resolved_dirs_.end()) {
      *last = dos_path.substr(dos_path.size() - name.size());
      // The last component's trailing blanks go, as the parser drops them.
      while (!last->empty() && last->back() == ' ') last->remove_suffix(1);
      if (!last->empty()) {
        *dir = it->second;
        *bare_root = false;
        *cached = true;
        return kDosOk;
      }
    }
  }
  uint16_t rc = kDosOk;
  std::string exact_dir;
  std::string_view exact_last = dos_path.substr(dos_path.size() - name.size());
  while (!exact_last.empty() && exact_last.back() == ' ') exact_last.remove_suffix(1);
  if (!dir_text.empty() && !exact_last.empty() && ExactDirectoryOf(dir_text, &exact_dir) &&
      IsDirectory(exact_dir)) {
    // A directory part spelled as it is on disk is what the walk through its
    // parts would find: one look instead of one per part.
    *dir = std::move(exact_dir);
    *last = exact_last;
    *bare_root = false;
  } else {
    rc = ResolveDirectories(dos_path, dir, last, bare_root);
  }
  // Only a text that names an entry inside its directory part is remembered
  // by that part ("DIR\" alone names DIR itself).
  if (rc == kDosOk && !dir_text.empty() && !name.empty() && !last->empty()) {
    if (resolved_dirs_.size() >= 64) resolved_dirs_.clear();
    resolved_dirs_[dir_text] = *dir;
  }
  return rc;
}

uint16_t DosPathResolver::ResolveExisting(std::string_view dos_path, std::string* out) {
  return Resolve(dos_path, out, /*exact_missing=*/false);
}

uint16_t DosPathResolver::ResolveMissingExact(std::string_view dos_path, std::string* out) {
  return Resolve(dos_path, out, /*exact_missing=*/true);
}

uint16_t DosPathResolver::Resolve(std::string_view dos_path, std::string* out, bool exact_missing) {
  // A directory named with a separator at the end is the text without it, if
  // that is a directory: one look when it is spelled as on disk.
  std::string_view bare = dos_path;
  while (EndsWithSeparator(bare)) bare.remove_suffix(1);
  const bool names_dir = bare.size() < dos_path.size() && !bare.empty() &&
                         !(bare.size() == 2 && StartsWithDrive(bare));
  const std::string_view text = names_dir ? bare : dos_path;
  std::string exact;
  struct stat st {};
  if (ExactPathOf(text, &exact) && !exact_missing) {
    if (lstat(exact.c_str(), &st) == 0) {
      *out = std::move(exact);
      if (!names_dir) return kDosOk;
      return S_ISDIR(st.st_mode) || IsDirectory(*out) ? kDosOk : kDosPathNotFound;
    }
    exact_missing = errno == ENOENT;
  }
  const uint16_t rc =
      ResolveBeyondExact(text, exact_missing && !exact.empty() ? &exact : nullptr, out);
  if (!names_dir) return rc;
  if (rc != kDosOk) return kDosPathNotFound;
  return IsDirectory(*out) ? kDosOk : kDosPathNotFound;
}

uint16_t DosPathResolver::ResolveBeyondExact(std::string_view dos_path,
                                             const std::string* missing_exact, std::string* out) {
  // The exact path is known to be missing: the last part is looked for in its
  // directory's listing only when that directory is the one the exact path
  // goes through.
  auto exact_missing = [&](const std::string& dir, std::string_view last) {
    return missing_exact != nullptr && !dir.empty() && *missing_exact == Join(dir, last);
  };
  std::string dir;
  std::string_view last;
  bool bare_root = false;
  bool cached = false;
  uint16_t rc = DirectoriesOf(dos_path, &dir, &last, &bare_root, &cached);
  if (rc != kDosOk) return rc;
  if (cached) {
    // A remembered directory that does not hold the name may be gone or lead
    // elsewhere now: the text is resolved afresh.
    std::string found;
    const Match match = EndsWithSeparator(dos_path)
                            ? Match::kNoDirectory
                            : FindComponent(dir, last, &found, exact_missing(dir, last));
    if (match == Match::kFound) {
      *out = dir.empty() ? found : Join(dir, found);
      return kDosOk;
    }
    // Listed as it was: the name is not in it (a scan over many missing areas
    // of one folder walks the path to it only once).
    if (match == Match::kAbsent) return kDosFileNotFound;
    std::string dir_text, name;
    SplitDosPath(dos_path, &dir_text, &name);
    resolved_dirs_.erase(dir_text);
    rc = ResolveDirectories(dos_path, &dir, &last, &bare_root);
    if (rc != kDosOk) return rc;
  }
  if (last.empty()) {
    if (!bare_root) return kDosFileNotFound;
    *out = dir;
    return kDosOk;
  }
  std::string found;
  bool names_directory = EndsWithSeparator(dos_path);
  if (FindComponent(dir, last, &found, exact_missing(dir, last)) != Match::kFound) {
    return names_directory ? kDosPathNotFound : kDosFileNotFound;
  }
  std::string path = dir.empty() ? found : Join(dir, found);
  // "NAME\" names a directory: a file of that name is not one.
  if (names_directory && !IsDirectory(path)) return kDosPathNotFound;
  *out = path;
  return kDosOk;
}

uint16_t DosPathResolver::ResolveForCreate(std::string_view dos_path, std::string* out) {
  std::string dir;
  std::string_view last;
  bool bare_root = false;
  bool cached = false;
  uint16_t rc = DirectoriesOf(dos_path, &dir, &last, &bare_root, &cached);
  if (rc != kDosOk) return rc;
  if (cached && !IsDirectory(dir)) {
    std::string dir_text, name;
    SplitDosPath(dos_path, &dir_text, &name);
    resolved_dirs_.erase(dir_text);
    rc = ResolveDirectories(dos_path, &dir, &last, &bare_root);
    if (rc != kDosOk) return rc;
  }
  if (last.empty() || last == "." || last == ".." || EndsWithSeparator(dos_path)) {
    return kDosPathNotFound;
  }
  if (last.find('\0') != std::string_view::npos) return kDosPathNotFound;
  std::string found;
  if (!MatchComponent(dir, last, &found)) found = LowerAsciiText(last);
  *out = dir.empty() ? found : Join(dir, found);
  return kDosOk;
}

void SplitDosPath(std::string_view dos_path, std::string* dir, std::string* name) {
  size_t cut = 0;
  if (dos_path.size() >= 2 && dos_path[1] == ':') cut = 2;
  for (size_t i = 0; i < dos_path.size(); ++i) {
    if (IsSeparator(dos_path[i])) cut = i + 1;
  }
  dir->assign(dos_path.substr(0, cut));
  name->assign(dos_path.substr(cut));
}

char DriveLetterOf(std::string_view dos_path) {
  if (!StartsWithDrive(dos_path)) return 0;
  return UpperAscii(dos_path[0]);
}

std::string CurrentDirectory() {
  std::string dir = CurrentDirectoryText();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace platform
