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

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

  // The directory of a drive letter: the entry "<letter>:" in dosdevices/.
  uint16_t DriveRoot(char letter, std::string* out);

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
    // Lower-cased name -> the first spelling in byte order with that name.
    std::unordered_map<std::string, std::string> names;
  };

  const std::unordered_map<std::string, std::string>* Listing(const std::string& dir, bool fresh);
  bool MatchComponent(const std::string& dir, std::string_view name, std::string* found);
  uint16_t ResolveDirectories(std::string_view dos_path, std::string* dir, std::string_view* last,
                              bool* bare_root);

  std::string start_dir_;
  std::vector<CachedListing> cache_;
};

// Splits a DOS text into its directory part (with the trailing separator, may
// be empty) and its last component.
void SplitDosPath(std::string_view dos_path, std::string* dir, std::string* name);

// True if the text ends in "\" or "/".
bool EndsWithSeparator(std::string_view text);

// The current directory as a text (no trailing separator unless it is "/").
std::string CurrentDirectory();

}  // namespace platform
