// The file variable's forwarding, and reading a whole small file.
#include "platform/file_system.h"

#include "platform/dos_error.h"

namespace platform {

// The count is zeroed before the handle is looked at, so a caller that ignores the code still sees
// no bytes when no file is open.
uint16_t DosFile::Read(void* buffer, size_t count, size_t* got) {
  *got = 0;
  return file_ ? file_->Read(buffer, count, got) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::Write(const void* buffer, size_t count) {
  return file_ ? file_->Write(buffer, count) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::Seek(int64_t offset) {
  return file_ ? file_->Seek(offset) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::SeekEnd(int64_t* size) {
  // With no file open, *size is left as the caller had it.
  return file_ ? file_->SeekEnd(size) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::LockRegion(uint32_t start, uint32_t length) {
  return file_ ? file_->LockRegion(start, length) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::UnlockRegion(uint32_t start, uint32_t length) {
  return file_ ? file_->UnlockRegion(start, length) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::Truncate(int64_t size) {
  return file_ ? file_->Truncate(size) : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::Commit() {
  return file_ ? file_->Commit() : static_cast<uint16_t>(kDosBadHandle);
}

uint16_t DosFile::Close() {
  if (!file_) return kDosBadHandle;
  // Ownership leaves the variable before the close, so it counts as closed even when closing
  // reports an error, and a second Close gives kDosBadHandle.
  std::unique_ptr<File> file = std::move(file_);
  return file->Close();
}

uint16_t FileSystem::VisitAndWatch(std::string_view dos_pattern, ListKind kind, bool with_sizes,
                                   const std::function<void(DirEntry&)>& each,
                                   std::unique_ptr<DirectoryWatch>* watch) {
  // Two looks where a file system has no way to make them one.
  const size_t cut = dos_pattern.find_last_of("\\/");
  // The separator stays with the directory: "MSG\*.MSG" gives "MSG\". A pattern without one gives
  // an empty text.
  const std::string_view dir =
      cut == std::string_view::npos ? std::string_view() : dos_pattern.substr(0, cut + 1);
  uint16_t code = 0;
  *watch = WatchDirectory(dir, &code);
  // A missing watch is never reported as success, even if no code was set.
  if (!*watch) return code != 0 ? code : static_cast<uint16_t>(kDosPathNotFound);
  const uint16_t rc = VisitEntries(dos_pattern, kind, with_sizes, each);
  // Entries may already have been handed to the callback, but a failed listing leaves the caller
  // no watch.
  if (rc != 0) watch->reset();
  return rc;
}

// After a failed read, out keeps the blocks read so far; the early returns rely on DosFile's
// destructor to close the file.
uint16_t ReadWholeFile(FileSystem& fs, std::string_view dos_name, std::string* out) {
  out->clear();
  DosFile f;
  uint16_t rc = f.Open(fs, dos_name, Access::kReadOnly, Share::kDenyNone);
  if (rc != kDosOk) return rc;
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    rc = f.Read(buffer, sizeof buffer, &got);
    if (rc != kDosOk) return rc;
    // Only an empty read ends the loop: 5000 bytes come as 4096, 904, then 0.
    if (got == 0) break;
    out->append(buffer, got);
  }
  return f.Close();
}

}  // namespace platform
