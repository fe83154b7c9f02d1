// An open DOS-style file: a descriptor, opened by a DOS path text, with the
// sharing modes the program asks for, region locks and commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class Access { kReadOnly, kReadWrite };
// Linux does not enforce sharing; the mode is kept so callers state it.
enum class Share { kDenyNone, kDenyWrite };

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;

  // Opens an existing file. Returns the DOS code (0 on success).
  uint16_t Open(std::string_view dos_name, Access access, Share share = Share::kDenyNone);
  // Creates a file (or empties an existing one), read-write.
  uint16_t Create(std::string_view dos_name);
  // Opens for appending text, creating the file if it is missing.
  uint16_t OpenAppend(std::string_view dos_name, bool* created);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Reads up to count bytes at the current position; *got is what was read.
  uint16_t Read(void* buffer, size_t count, size_t* got);
  // Writes all count bytes at the current position; a short write is 39.
  uint16_t Write(const void* buffer, size_t count);
  uint16_t Seek(int64_t offset);
  uint16_t SeekEnd(int64_t* size);
  int64_t Position() const;
  int64_t Size() const;  // -1 if unknown

  // One attempt of an exclusive region lock on exactly [start, start+length):
  // open-file-description locks, so closing another descriptor of the same
  // file does not drop it. Held by someone else: 33.
  uint16_t LockRegion(uint32_t start, uint32_t length);
  uint16_t UnlockRegion(uint32_t start, uint32_t length);
  // Forces the file's data and directory entry out (fsync).
  uint16_t Commit();
  uint16_t Close();

 private:
  int fd_ = -1;
  bool regular_ = false;
};

}  // namespace platform
