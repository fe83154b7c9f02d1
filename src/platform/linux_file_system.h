// The file system of the running Linux machine: DOS path texts resolved by a
// DosPathResolver, files opened as descriptors, region locks as
// open-file-description locks (F_OFD_SETLK, so closing another descriptor of
// the same file keeps them, as a DOS handle's locks are kept), commit as fsync,
// free space from statvfs.
#pragma once

#include <string>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace platform {

class LinuxFileSystem : public FileSystem {
 public:
  // start_dir holds dosdevices/ (empty: the current directory now).
  explicit LinuxFileSystem(std::string start_dir = {}, Clock& clock = SystemClock());

  uint16_t Open(std::string_view dos_name, Access access, Share share,
                std::unique_ptr<File>* out) override;
  uint16_t Create(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t CreateNew(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t OpenListed(std::string_view dos_name, std::unique_ptr<File>* out) override;
  uint16_t OpenAppend(std::string_view dos_name, bool* created,
                      std::unique_ptr<File>* out) override;
  uint16_t FindEntries(std::string_view dos_pattern, ListKind kind, std::vector<DirEntry>* out,
                       bool with_sizes = true) override;
  uint16_t VisitAndWatch(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                         const std::function<void(DirEntry&)>& each,
                         std::unique_ptr<DirectoryWatch>* watch) override;
  uint16_t VisitEntries(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                        const std::function<void(DirEntry&)>& each) override;
  bool FileExists(std::string_view dos_name) override;
  int64_t EntrySize(std::string_view dos_name) override;
  uint16_t DeleteFile(std::string_view dos_name) override;
  uint16_t Rename(std::string_view from, std::string_view to) override;
  uint16_t LinkNew(std::string_view from, std::string_view to) override;
  uint16_t RenameNew(std::string_view from, std::string_view to) override;
  uint16_t ReplaceFile(std::string_view from, std::string_view to) override;
  int64_t FreeSpace(std::string_view dos_path) override;
  std::unique_ptr<DirectoryWatch> WatchDirectory(std::string_view dos_dir,
                                                 uint16_t* code = nullptr) override;
  bool DriveMapped(char letter) override;
  uint16_t Resolve(std::string_view dos_path, std::string* out) override;
  uint16_t OpenLockFile(std::string_view path, SharedLockKind kind,
                        std::unique_ptr<LockFile>* out) override;
  Clock& clock() override { return clock_; }

  DosPathResolver& resolver() { return resolver_; }
  const std::string& start_directory() { return resolver_.StartDirectory(); }

 private:
  // The Linux paths of a file that must be there and of the name it is to
  // take (Rename, LinkNew, RenameNew, ReplaceFile).
  uint16_t ResolveMove(std::string_view from, std::string_view to, std::string* source,
                       std::string* target);
  bool FirstMatch(std::string_view dos_name, ListKind kind, DirEntry* out);
  // VisitEntries, with the watch when one is asked for.
  uint16_t Visit(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                 const std::function<void(DirEntry&)>& each,
                 std::unique_ptr<DirectoryWatch>* watch);

  DosPathResolver resolver_;
  Clock& clock_;
};

}  // namespace platform
