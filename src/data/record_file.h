// A file of fixed-size records read front to back in blocks, as every scan of
// a host file and of VELTOR.DAT does: each file is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace data {

class RecordReader {
 public:
  explicit RecordReader(size_t record_size, size_t block_records = 64);

  // Opens an existing file; returns the DOS code (0 on success).
  uint16_t Open(platform::FileSystem& fs, std::string_view dos_name, platform::Access access,
                platform::Share share = platform::Share::kDenyNone);
  // The next record, or nullptr at the end of the file. A short last record is
  // a read past the end: run-time failure 100 when it is reached, after the
  // whole records before it. A failing read is run-time
  // failure of its DOS code.
  const uint8_t* Next();
  // Reads record `index` (counted from 0) into `out` directly, leaving the
  // sequential position alone. Beyond the end or short: run-time failure 100.
  void ReadAt(int64_t index, uint8_t* out);
  // Writes record `index` from `in`; a failed write is run-time failure 101.
  void WriteAt(int64_t index, const uint8_t* in);
  void Close();
  bool is_open() const { return file_.is_open(); }

 private:
  size_t record_size_;
  size_t block_records_;
  platform::DosFile file_;
  std::unique_ptr<uint8_t[]> block_;  // record_size_ * block_records_, made at the first read
  size_t in_block_ = 0;               // whole records in block_
  size_t next_ = 0;                   // next record of block_ to hand out
  bool at_end_ = false;
  bool short_tail_ = false;  // the file ends inside a record
};

}  // namespace data
