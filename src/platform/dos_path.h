// The one place where DOS path texts become Linux paths.
//
// "\" and "/" both separate components; repeated separators collapse. A drive
// letter ("C:") is looked up as an entry "c:" in the dosdevices/ folder of the
// start directory (a symlink or a directory, as Wine keeps it); an unmapped
// drive is error 3. A text that starts with a separator and has no drive is
// rooted at "/". Components are matched without regard to ASCII case: the exact
// spelling wins, otherwise the first case-insensitive match in byte order.
// Blanks at the end of a component are ignored, as DOS ignores them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace platform {

class DosPathResolver {
 public:
  // The directory whose dosdevices/ maps drive letters; empty means the
  // current directory now.
  explicit DosPathResolver(std::string start_dir = {});

  const std::string& StartDirectory();

  // Resolves a DOS text naming an existing entry. Missing final component: 2;
  // missing or non-directory component on the way: 3; unmapped drive: 3.
  // On success *out is the Linux path and 0 is returned.
  uint16_t ResolveExisting(std::string_view dos_path, std::string* out);
  // ResolveExisting for a text whose exact path (ExactPathOf, or
  // ExactDirectoryOf for a directory) was just found not to be there.
  uint16_t ResolveMissingExact(std::string_view dos_path, std::string* out);

  // Resolves a DOS text for creating or replacing a file: the directories on
  // the way must exist (else 3); an existing final component resolves to its
  // real spelling, a new one is spelled in lower case.
  uint16_t ResolveForCreate(std::string_view dos_path, std::string* out);

  // The Linux path of a DOS text with every component spelled as given (drive
  // through dosdevices/, separators collapsed), without asking whether it
  // exists. False for texts that name a directory, hold a NUL, or have an
  // unmapped drive. When an entry exists at that path, it is what resolution
  // would find.
  bool ExactPathOf(std::string_view dos_path, std::string* out);

  // ExactPathOf for a text that names a directory (separators at its end
  // allowed): the path to try before resolving. False for a bare root, a
  // text holding a NUL or an unmapped drive.
  bool ExactDirectoryOf(std::string_view dos_dir, std::string* out);

  // The directory of a drive letter: the entry "<letter>:" in dosdevices/.
  uint16_t DriveRoot(char letter, std::string* out);

  // Keeps a listing of the Linux directory `dir` made elsewhere (every name in
  // it, each followed by a NUL, and where each begins), as `st` gave the
  // directory before it was read, and `taken` the time just before that: a
  // look-up in the unchanged directory then lists nothing. The names are
  // sorted at the first look-up.
  void KeepListing(const std::string& dir, const struct stat& st, const timespec& taken,
                   std::string names, std::vector<uint32_t> starts);

  // The time a listing's `taken` is read from: CLOCK_REALTIME, the clock of
  // the file system's time stamps, unless a test set another.
  timespec Now() const { return now_(); }
  void SetClockForTests(timespec (*now)()) { now_ = now; }
  // Directories this resolver has read itself so far (for tests).
  size_t listings() const { return listings_; }

 private:
  // The listing of a directory is kept while the directory is unchanged, so a
  // scan that resolves one name per message does not list the directory again
  // for each of them.
  struct CachedListing {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    // The time just before the directory was looked at for this listing.
    timespec taken{};
    // The names as on disk, each followed by a NUL, in one block; `starts`
    // holds where each begins, ordered by the names' lower-cased form and,
    // among names that fold alike, by their bytes: the first of a run is the
    // one a case-insensitive look-up takes.
    std::string names;
    std::vector<uint32_t> starts;
    bool sorted = true;
    std::string_view Name(uint32_t start) const { return std::string_view(names.data() + start); }
    // The directory's last change lies well before the listing: a name it
    // lacks was not there, since a change made after the listing would give
    // the directory a later time stamp than the one kept.
    bool Settled() const;
  };

  const CachedListing* Listing(const std::string& dir, bool fresh);
  bool MatchComponent(const std::string& dir, std::string_view name, std::string* found);
  // MatchComponent, telling a name the listed directory lacks from a
  // directory that cannot be listed; with `exact_missing` the exact spelling
  // is known not to be there.
  enum class Match { kFound, kAbsent, kNoDirectory };
  Match FindComponent(const std::string& dir, std::string_view name, std::string* found,
                      bool exact_missing);
  uint16_t Resolve(std::string_view dos_path, std::string* out, bool exact_missing);
  // ResolveExisting past its first look at the exact path (missing_exact: that
  // path, when it is known not to be there).
  uint16_t ResolveBeyondExact(std::string_view dos_path, const std::string* missing_exact,
                              std::string* out);
  uint16_t ResolveDirectories(std::string_view dos_path, std::string* dir, std::string_view* last,
                              bool* bare_root);
  // ResolveDirectories through the remembered directories; *cached tells
  // whether the result came from there.
  uint16_t DirectoriesOf(std::string_view dos_path, std::string* dir, std::string_view* last,
                         bool* bare_root, bool* cached);

  static timespec RealTime();

  std::string start_dir_;
  timespec (*now_)() = &RealTime;
  size_t listings_ = 0;
  std::vector<CachedListing> cache_;
  // DOS directory texts already resolved, with their Linux paths: an area's
  // path is resolved once, not once per message of it. An entry that no longer
  // leads anywhere is dropped and the text resolved again.
  std::unordered_map<std::string, std::string> resolved_dirs_;
};

// Splits a DOS text into its directory part (with the trailing separator, may
// be empty) and its last component.
void SplitDosPath(std::string_view dos_path, std::string* dir, std::string* name);

// The drive letter of a DOS text ("C:\BBS" gives 'C'), upper-cased; 0 when
// it names none.
char DriveLetterOf(std::string_view dos_path);

// The set-up fault behind a path that names a drive dosdevices/ does not map:
// "drive C: is not mapped: link dosdevices/c: to the folder that stands for
// it". Empty for a mapped drive or a path without one.
template <typename DriveCheck>
std::string UnmappedDriveText(std::string_view dos_path, DriveCheck mapped) {
  const char letter = DriveLetterOf(dos_path);
  if (letter == 0 || mapped(letter)) return {};
  const char lower = LowerAscii(letter);
  return std::string("drive ") + letter + ": is not mapped: link dosdevices/" + lower +
         ": to the folder that stands for it";
}

// The current directory as a text (no trailing separator unless it is "/").
std::string CurrentDirectory();

}  // namespace platform
