#include "fido/msg_store.h"

#include <unistd.h>

#include <climits>

#include "fido/msg_file.h"
#include "msgbase/file_routines.h"
#include "msgbase/text_routines.h"
#include "platform/dos_dir.h"
#include "platform/dos_error.h"

namespace fido {

namespace {

// Names of this process tried for its temporary file before giving up (a
// left-over of an earlier process of the same id may hold the first).
constexpr int kTempNameAttempts = 100;

std::string TempFileName(const std::string& dir, int attempt) {
  std::string name = dir + "veltor-" + std::to_string(static_cast<long>(getpid()));
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name + ".tmp";
}

std::string NoSafeNameNote(const std::string& dir) {
  return "Fido area " + dir +
         " is on a file system that makes no hard links and cannot rename without replacing a "
         "file, so no message can be stored there whole: move the area to a Linux file system "
         "(ext4, xfs, btrfs) and correct its path in MBOARDS.DAT, then run ZARK";
}

}  // namespace

bool IsTempFileName(std::string_view name) {
  return platform::WildcardMatch(kTempFilePattern, name);
}

StoredMsg StoreNewMsgFile(platform::FileSystem& fs, std::string_view directory,
                          const uint8_t* bytes, size_t size, int32_t first) {
  StoredMsg out;
  out.number = first;
  const std::string dir = msgbase::WithBackslash(directory);

  // The temporary file, made only where no entry is (never through a link
  // planted at its name).
  msgbase::FileVar f(fs);
  std::string temp;
  bool made = false;
  for (int attempt = 0; attempt < kTempNameAttempts && !made; ++attempt) {
    temp = TempFileName(dir, attempt);
    made = msgbase::AssignChecked(f, temp) && msgbase::CreateNewChecked(f, 1);
    if (!made && msgbase::LastFileError(f) != platform::kDosFileExists) break;
  }
  if (!made) {
    out.code = msgbase::LastFileError(f);
    return out;
  }

  // Its bytes, all of them and on the disk, before a number names them.
  uint16_t code = 0;
  if (!msgbase::WriteBlockRetry(f, bytes, size)) code = msgbase::LastFileError(f);
  if (code == 0) code = f.file.Commit();
  // A close that fails may have lost what was written: the save fails too.
  const uint16_t closed = f.file.Close();
  if (code == 0) code = closed;
  if (code != 0) {
    fs.DeleteFile(temp);
    out.code = code;
    return out;
  }

  // The number: the first one from `first` that no entry holds.
  bool linking = true;
  int tried = 0;
  for (;;) {
    const std::string name = MsgFileName(dir, out.number, ".Msg");
    code = linking ? fs.LinkNew(temp, name) : fs.RenameNew(temp, name);
    if (code == platform::kDosInvalidFunction && linking) {
      // No hard links on this file system: a rename that never replaces a
      // file does the same, the same number tried again.
      linking = false;
      continue;
    }
    if (code != platform::kDosFileExists || ++tried >= kNumberAttempts || out.number == INT32_MAX) {
      break;
    }
    ++out.number;
  }
  if (code == platform::kDosInvalidFunction) out.note = NoSafeNameNote(dir);
  // Linked, the message has its own name now; not stored, it is dropped.
  // (A temporary name that cannot be removed is a second name of the
  // message until the next save an hour later takes it away.)
  if (code != 0 || linking) fs.DeleteFile(temp);
  out.code = code;
  return out;
}

void RemoveLeftoverTempFiles(platform::FileSystem& fs, std::string_view directory) {
  msgbase::RemoveFilesOlderThan(
      fs, msgbase::WithBackslash(directory) + std::string(kTempFilePattern), kLeftoverAgeSeconds);
}

}  // namespace fido
