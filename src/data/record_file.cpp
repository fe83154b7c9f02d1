#include "data/record_file.h"

#include "platform/run_error.h"

namespace data {

// A block count of 0 becomes 1, since an empty block would make Next report the end at once. The
// record size must not be 0: Next divides by it.
RecordReader::RecordReader(size_t record_size, size_t block_records)
    : record_size_(record_size), block_records_(block_records ? block_records : 1) {}

uint16_t RecordReader::Open(platform::FileSystem& fs, std::string_view dos_name,
                            platform::Access access, platform::Share share) {
  Close();
  at_end_ = false;
  short_tail_ = false;
  in_block_ = next_ = 0;
  return file_.Open(fs, dos_name, access, share);
}

const uint8_t* RecordReader::Next() {
  if (!file_.is_open()) return nullptr;
  if (next_ < in_block_) return block_.get() + record_size_ * next_++;
  // The whole records before a short last one are handed out first, as a
  // record-by-record reader would; reaching the short one is a read past the
  // end.
  if (short_tail_) platform::RunError(platform::kReadPastEnd);
  if (at_end_) return nullptr;
  const size_t block_bytes = record_size_ * block_records_;
  // Only what a read filled is ever looked at: the block is not cleared.
  if (!block_) block_ = std::make_unique_for_overwrite<uint8_t[]>(block_bytes);
  // Read fills the block unless the file ends first.
  size_t total = 0;
  const uint16_t rc = file_.Read(block_.get(), block_bytes, &total);
  if (rc != 0) platform::RunError(rc);
  if (total < block_bytes) at_end_ = true;
  short_tail_ = total % record_size_ != 0;
  in_block_ = total / record_size_;
  next_ = 0;
  if (in_block_ == 0) {
    if (short_tail_) platform::RunError(platform::kReadPastEnd);
    return nullptr;
  }
  return block_.get() + record_size_ * next_++;
}

void RecordReader::ReadAt(int64_t index, uint8_t* out) {
  if (index < 0) platform::RunError(platform::kReadPastEnd);
  const int64_t keep = file_.Position();
  uint16_t rc = file_.Seek(index * static_cast<int64_t>(record_size_));
  if (rc != 0) platform::RunError(rc);
  size_t got = 0;
  rc = file_.Read(out, record_size_, &got);
  if (rc != 0) platform::RunError(rc);
  if (got < record_size_) platform::RunError(platform::kReadPastEnd);
  if (keep >= 0) file_.Seek(keep);
}

void RecordReader::WriteAt(int64_t index, const uint8_t* in) {
  uint16_t rc = file_.Seek(index * static_cast<int64_t>(record_size_));
  if (rc != 0) platform::RunError(rc);
  // A write failure becomes 101, whatever code Write returned.
  if (file_.Write(in, record_size_) != 0) platform::RunError(platform::kDiskWriteError);
}

void RecordReader::Close() {
  if (file_.is_open()) file_.Close();
  in_block_ = next_ = 0;
}

}  // namespace data
