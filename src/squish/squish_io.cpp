// The block reader and the undo log of the Squish base object.
#include "squish/squish_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/dos_error.h"
#include "platform/run_error.h"

namespace squish {

namespace {

bool SeekTo(msgbase::FileVar& file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  return msgbase::SeekRecord(file, static_cast<int64_t>(offset));
}

}  // namespace

uint16_t ReadAt(msgbase::FileVar& file, int64_t offset, void* out, size_t n) {
  size_t got = 0;
  if (!msgbase::SeekRecord(file, offset)) return msgbase::LastFileError(file);
  if (!msgbase::ReadBlockRetry(file, out, n, &got)) return msgbase::LastFileError(file);
  return got == n ? static_cast<uint16_t>(platform::kDosOk)
                  : static_cast<uint16_t>(platform::kReadPastEnd);
}

size_t BlockReader::LoadSize(uint64_t offset, size_t n) const {
  // Going on from the block held: the next block. Anywhere else, and for the
  // first read (a scan that looks at a frame or two must not pay for a
  // block): what is asked, and a little more for the control information and
  // text that follow a header. A walk through the file in its order goes on
  // from that little, so from its second read on it reads blocks.
  const bool in_order = held_ != 0 && offset >= start_ && offset - start_ <= held_ + block_;
  if (in_order) return block_;
  return std::min(block_, std::max(n, kSmallRead));
}

bool BlockReader::Load(msgbase::FileVar& file, uint64_t offset, size_t want) {
  held_ = 0;
  start_ = offset;
  uint8_t* into = buffer_.Reserve(want);
  size_t got = 0;
  if (!SeekTo(file, offset) || !msgbase::ReadBlockRetry(file, into, want, &got)) {
    return false;
  }
  held_ = got;
  return true;
}

bool BlockReader::Read(msgbase::FileVar& file, uint64_t offset, void* out, size_t n) {
  if (n == 0) return true;
  if (offset >= start_ && offset - start_ <= held_ && held_ - (offset - start_) >= n) {
    std::memcpy(out, buffer_.data() + (offset - start_), n);
    return true;
  }
  if (n > block_) {
    // Larger than a block: read straight into place.
    size_t got = 0;
    return SeekTo(file, offset) && msgbase::ReadBlockRetry(file, out, n, &got) && got == n;
  }
  if (!Load(file, offset, LoadSize(offset, n)) || held_ < n) return false;
  std::memcpy(out, buffer_.data(), n);
  return true;
}

int BlockReader::Miss(msgbase::FileVar& file, uint64_t offset) {
  if (!Load(file, offset, LoadSize(offset, 1)) || held_ == 0) return -1;
  return buffer_[0];
}

uint16_t UndoLog::Write(msgbase::FileVar& file, int64_t offset, const void* data, size_t n) {
  const int64_t size = file.file.Size();
  if (size < 0 || offset < 0) return platform::kDosBadHandle;
  Change change{&file, offset, size, {}};
  if (offset < size) {
    const size_t kept =
        static_cast<size_t>(std::min<int64_t>(size - offset, static_cast<int64_t>(n)));
    change.old.resize(kept);
    if (const uint16_t rc = ReadAt(file, offset, change.old.data(), kept); rc != 0) return rc;
  }
  changes_.push_back(std::move(change));
  if (!msgbase::SeekRecord(file, offset) || !msgbase::WriteBlockRetry(file, data, n)) {
    const uint16_t rc = msgbase::LastFileError(file);
    return rc != 0 ? rc : static_cast<uint16_t>(platform::kDosDiskFull);
  }
  return 0;
}

bool UndoLog::Undo() {
  bool whole = true;
  for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
    msgbase::FileVar& f = *it->file;
    if (!it->old.empty()) {
      whole &= msgbase::SeekRecord(f, it->offset) &&
               msgbase::WriteBlockRetry(f, it->old.data(), it->old.size());
    }
    const int64_t size = f.file.Size();
    if (size < 0 || size > it->old_size) whole &= f.file.Truncate(it->old_size) == 0;
  }
  changes_.clear();
  return whole;
}

}  // namespace squish
