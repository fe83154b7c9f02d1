// The changes of a Squish base: creating it, appending a message, rewriting
// a header, deleting a message and writing a last-read entry. Each is made
// under the base's lock and taken back whole when a step fails.
#include <algorithm>
#include <climits>
#include <cstring>

#include "msgbase/coding.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/run_error.h"
#include "squish/squish_message_base.h"

namespace squish {

namespace {

constexpr size_t kWriterFrameAndXmsg = FrameHeader::kEncodedLength + Xmsg::kEncodedLength;
// Free frames looked at for one that is large enough.
constexpr int kFreeFramesTried = 4096;

// The frame header at an offset of the data, read under the lock.
uint16_t ReadFrameHeader(msgbase::FileVar& data, const BaseHeader& h, uint32_t at,
                         FrameHeader* frame) {
  if (at < BaseHeader::kEncodedLength ||
      static_cast<uint64_t>(at) + FrameHeader::kEncodedLength > h.EndFrame) {
    return kInconsistentBase;
  }
  uint8_t bytes[FrameHeader::kEncodedLength];
  if (const uint16_t rc = ReadAt(data, at, bytes, sizeof bytes); rc != 0) return rc;
  *frame = FrameHeader::DecodeFrom(bytes);
  if (frame->Id != kFrameId) return kInconsistentBase;
  if (static_cast<uint64_t>(at) + FrameHeader::kEncodedLength + frame->FrameLength > h.EndFrame) {
    return kInconsistentBase;
  }
  return 0;
}

uint16_t WriteWord(UndoLog& undo, msgbase::FileVar& file, int64_t at, uint32_t value) {
  uint8_t bytes[4];
  msgbase::EncodeFixed32(bytes, value);
  return undo.Write(file, at, bytes, sizeof bytes);
}

uint16_t WriteBaseHeader(UndoLog& undo, msgbase::FileVar& data, const BaseHeader& h) {
  uint8_t bytes[BaseHeader::kEncodedLength];
  h.EncodeTo(bytes);
  return undo.Write(data, 0, bytes, sizeof bytes);
}

uint16_t Commit(msgbase::FileVar& f) { return f.file.Commit(); }

// The index record of a UMSGID, looked up under the lock by single reads;
// 2 when the index holds none.
uint16_t FindRecord(msgbase::FileVar& index, uint32_t count, uint32_t umsgid, size_t* position,
                    IndexRecord* record) {
  size_t lo = 0, hi = count;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    uint8_t bytes[IndexRecord::kEncodedLength];
    if (const uint16_t rc = ReadAt(index, static_cast<int64_t>(mid * IndexRecord::kEncodedLength),
                                   bytes, sizeof bytes);
        rc != 0) {
      return rc;
    }
    const IndexRecord r = IndexRecord::DecodeFrom(bytes);
    if (r.Umsgid == umsgid) {
      *position = mid;
      *record = r;
      return 0;
    }
    if (r.Umsgid < umsgid) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return platform::kDosFileNotFound;
}

// The last path component of a location: the base's name.
std::string BaseNameOf(std::string_view location) {
  const size_t cut = location.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? location : location.substr(cut + 1));
}

}  // namespace

uint16_t SquishMessageBase::LockForChange(msgbase::FileVar& data) {
  data.access = platform::Access::kReadWrite;
  data.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(data, FileName(kDataExtension));
  if (!msgbase::ResetRetry(data, 1)) {
    const uint16_t rc = msgbase::LastFileError(data);
    const bool missing = rc == platform::kDosFileNotFound || rc == platform::kDosPathNotFound;
    return missing ? kMissingBase : rc;
  }
  if (msgbase::LockRangeRetry(data, kLockOffset, kLockLength) != 0) {
    msgbase::CloseFile(data);
    return kLockFailed;
  }
  return 0;
}

void SquishMessageBase::UnlockAfterChange(msgbase::FileVar& data) {
  // A refused release still frees the base: the lock belongs to this open
  // file and goes when it is closed.
  msgbase::UnlockRegion(data, kLockOffset, kLockLength);
  msgbase::CloseFile(data);
}

void SquishMessageBase::CommitAfterUnlock(msgbase::FileVar& data, msgbase::FileVar* other) {
  // The change is whole in the files, which every reader and writer sees: the
  // lock goes first, and the files go to the disk after it, as a commit can
  // take seconds on a busy disk while tossers wait only a few for the lock.
  // A failing commit takes nothing back: the change is there for all.
  const bool released = msgbase::UnlockRegion(data, kLockOffset, kLockLength) == 0;
  if (!released) msgbase::CloseFile(data);  // the lock goes with the file
  if (other != nullptr && other->file.is_open()) {
    other->file.Commit();
    msgbase::CloseFile(*other);
  }
  if (data.file.is_open()) data.file.Commit();
  msgbase::CloseFile(data);
}

uint16_t SquishMessageBase::OpenIndexForChange(msgbase::FileVar& index) {
  index.access = platform::Access::kReadWrite;
  index.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(index, FileName(kIndexExtension));
  if (!msgbase::ResetRetry(index, 1)) return msgbase::LastFileError(index);
  return 0;
}

uint16_t SquishMessageBase::ReadHeaderLocked(msgbase::FileVar& data, BaseHeader* header) {
  uint8_t bytes[BaseHeader::kEncodedLength];
  if (const uint16_t rc = ReadAt(data, 0, bytes, sizeof bytes); rc != 0) {
    return rc == platform::kReadPastEnd ? kInconsistentBase : rc;
  }
  *header = BaseHeader::DecodeFrom(bytes);
  const int64_t size = data.file.Size();
  if (!header->Acceptable() || header->EndFrame < BaseHeader::kEncodedLength || size < 0 ||
      header->EndFrame > static_cast<uint64_t>(size)) {
    return kInconsistentBase;
  }
  return 0;
}

uint16_t SquishMessageBase::CreateBase(uint16_t, uint16_t) {
  msgbase::FileVar data(fs_), index(fs_);
  msgbase::AssignChecked(data, FileName(kDataExtension));
  msgbase::AssignChecked(index, FileName(kIndexExtension));
  // Each file is made only where none is (never over another base, never
  // through a link planted at the name).
  if (!msgbase::CreateNewChecked(data, 1)) return msgbase::LastFileError(data);
  uint16_t rc = 0;
  bool index_made = false;
  uint8_t bytes[BaseHeader::kEncodedLength];
  BaseHeader::Fresh(BaseNameOf(location_)).EncodeTo(bytes);
  if (!msgbase::WriteBlockRetry(data, bytes, sizeof bytes)) rc = msgbase::LastFileError(data);
  if (rc == 0) rc = Commit(data);
  if (rc == 0) {
    index_made = msgbase::CreateNewChecked(index, 1);
    if (!index_made) rc = msgbase::LastFileError(index);
  }
  if (rc == 0) rc = Commit(index);
  for (msgbase::FileVar* f : {&data, &index}) {
    if (f->file.is_open()) {
      const uint16_t closed = f->file.Close();
      if (rc == 0) rc = closed;
    }
  }
  if (rc != 0) {
    fs_.DeleteFile(data.name);
    if (index_made) fs_.DeleteFile(index.name);
  }
  return rc;
}

bool MsgidAddress(std::string_view control, msgbase::NetAddress* out) {
  constexpr std::string_view kMsgid = "\x01MSGID: ";
  const size_t at = control.find(kMsgid);
  if (at == std::string_view::npos) return false;
  const std::string_view text = control.substr(at + kMsgid.size());
  size_t i = 0;
  auto number = [&](uint16_t* value) {
    const size_t start = i;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= 0xFFFF) {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
    }
    if (i == start || v > 0xFFFF) return false;
    *value = static_cast<uint16_t>(v);
    return true;
  };
  auto separator = [&](char c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  msgbase::NetAddress a;
  if (!number(&a.zone) || !separator(':') || !number(&a.net) || !separator('/') ||
      !number(&a.node)) {
    return false;
  }
  if (separator('.') && !number(&a.point)) return false;
  if (i < text.size() && text[i] != '@' && text[i] != ' ' && text[i] != '\x01' && text[i] != '\0') {
    return false;
  }
  *out = a;
  return true;
}

uint16_t SquishMessageBase::WriteMsg() {
  if (!isOpen_) return platform::kDosBadHandle;
  const SplitMessage parts = SplitWritten(written_);
  xmsg_.DateArrived = Stamp::FromPacked(msgbase::PackedNow(fs_.clock()));
  xmsg_.DateWritten = StampOf(dateText_, timeText_);
  xmsg_.SetFtsDateText(FtsDateOf(xmsg_.DateWritten));
  xmsg_.Orig = orig_;
  // An echomail message names no addresses: its origin is the address of its
  // MSGID line, as Squish tools show an echomail message's origin.
  if (orig_ == msgbase::NetAddress{}) MsgidAddress(parts.control, &xmsg_.Orig);
  xmsg_.Dest = dest_;
  xmsg_.Attr |= kAttrUidValid;
  // The frame as it goes to the file, its headers filled in under the lock.
  std::string bytes(kWriterFrameAndXmsg, '\0');
  bytes += parts.control;
  bytes += parts.text;

  msgbase::FileVar data(fs_), index(fs_);
  uint16_t rc = LockForChange(data);
  if (rc != 0) return rc;
  UndoLog undo;
  uint32_t umsgid = 0, offset = 0;
  size_t position = 0;
  rc = OpenIndexForChange(index);
  if (rc == 0) {
    rc = AppendLocked(data, index, undo, bytes, static_cast<uint32_t>(parts.control.size()),
                      &umsgid, &position, &offset);
  }
  if (rc != 0 && !undo.empty()) {
    undo.Undo();
    if (data.file.is_open()) data.file.Commit();
    if (index.file.is_open()) index.file.Commit();
  }
  if (rc == 0) {
    CommitAfterUnlock(data, &index);
  } else {
    msgbase::CloseFile(index);
    UnlockAfterChange(data);
  }

  // What is held of the files is older than this change.
  blockCount_ = 0;
  dataReader_.Forget();
  if (rc != 0) {
    xmsg_.Umsgid = 0;
    return rc;
  }
  RefreshHeader();
  xmsg_.Umsgid = umsgid;
  const uint32_t hash = NameHash(xmsg_.To) | (IsRcvd() ? IndexRecord::kReceivedBit : 0);
  SetCurrent({position, IndexRecord{offset, umsgid, hash}});
  LoadFrame(current_.record);
  return 0;
}

uint16_t SquishMessageBase::AppendLocked(msgbase::FileVar& data, msgbase::FileVar& index,
                                         UndoLog& undo, const std::string& frame_bytes,
                                         uint32_t control_length, uint32_t* umsgid,
                                         size_t* position, uint32_t* offset) {
  BaseHeader h;
  if (const uint16_t rc = ReadHeaderLocked(data, &h); rc != 0) return rc;
  if (h.NumMsg >= kMaxMessages) return kBaseFull;
  const int64_t index_size = index.file.Size();
  const int64_t slot =
      static_cast<int64_t>(h.NumMsg) * static_cast<int64_t>(IndexRecord::kEncodedLength);
  if (index_size < slot) return kInconsistentBase;
  if ((h.NumMsg == 0) != (h.LastFrame == kNoFrame) || (h.NumMsg == 0) != (h.BeginFrame == 0)) {
    return kInconsistentBase;
  }

  // The new UMSGID: the header's next one, above the last of the index.
  uint32_t id = std::max<uint32_t>(h.Uid, 1);
  if (h.NumMsg > 0) {
    uint8_t last[IndexRecord::kEncodedLength];
    if (const uint16_t rc = ReadAt(index, slot - static_cast<int64_t>(IndexRecord::kEncodedLength),
                                   last, sizeof last);
        rc != 0) {
      return rc;
    }
    // The last record names the last frame of the chain: a record another
    // tool counted before its frame was written is a base to mend first.
    if (IndexRecord::DecodeFrom(last).Offset != h.LastFrame) return kInconsistentBase;
    const uint32_t last_id = IndexRecord::DecodeFrom(last).Umsgid;
    if (last_id >= static_cast<uint32_t>(INT32_MAX)) return kBaseFull;
    id = std::max(id, last_id + 1);
  }
  if (id >= static_cast<uint32_t>(INT32_MAX)) return kBaseFull;

  FrameHeader last_frame;
  if (h.LastFrame != kNoFrame) {
    if (const uint16_t rc = ReadFrameHeader(data, h, h.LastFrame, &last_frame); rc != 0) return rc;
    if (last_frame.FrameType != kFrameMessage) return kInconsistentBase;
  }

  const uint32_t need = static_cast<uint32_t>(frame_bytes.size() - FrameHeader::kEncodedLength);
  // A free frame large enough, if the free chain holds one (a chain that is
  // not as it should be is left alone), else a new frame at the end.
  uint32_t at = kNoFrame;
  FrameHeader taken;
  uint32_t prev = kNoFrame;
  uint32_t f = h.FreeFrame;
  for (int tried = 0; f != kNoFrame && tried < kFreeFramesTried; ++tried) {
    FrameHeader free;
    if (ReadFrameHeader(data, h, f, &free) != 0 || free.FrameType != kFrameFree ||
        free.PrevFrame != prev) {
      break;
    }
    if (free.FrameLength >= need) {
      // Its neighbour on the chain must point back at it.
      FrameHeader next;
      const bool linked = free.NextFrame == kNoFrame
                              ? h.LastFreeFrame == f
                              : ReadFrameHeader(data, h, free.NextFrame, &next) == 0 &&
                                    next.FrameType == kFrameFree && next.PrevFrame == f;
      if (linked) {
        at = f;
        taken = free;
      }
      break;
    }
    prev = f;
    f = free.NextFrame;
  }
  const bool reused = at != kNoFrame;
  uint32_t room = need;
  if (reused) {
    room = taken.FrameLength;
  } else {
    at = h.EndFrame;
    if (static_cast<uint64_t>(at) + FrameHeader::kEncodedLength + need > UINT32_MAX) {
      return kBaseFull;
    }
  }

  std::string bytes = frame_bytes;
  FrameHeader frame;
  frame.NextFrame = kNoFrame;
  frame.PrevFrame = h.LastFrame;
  frame.FrameLength = room;
  frame.MsgLength = need;
  frame.ControlLength = control_length;
  frame.FrameType = kFrameMessage;
  frame.EncodeTo(reinterpret_cast<uint8_t*>(bytes.data()));
  Xmsg x = xmsg_;
  x.Umsgid = id;
  x.EncodeTo(reinterpret_cast<uint8_t*>(bytes.data()) + FrameHeader::kEncodedLength);

  // The frame first, whole: until the header counts it, no reader looks there.
  if (const uint16_t rc = undo.Write(data, at, bytes.data(), bytes.size()); rc != 0) return rc;
  if (reused) {
    if (taken.PrevFrame != kNoFrame) {
      if (const uint16_t rc = WriteWord(undo, data, int64_t{taken.PrevFrame} + 4, taken.NextFrame);
          rc != 0) {
        return rc;
      }
    } else {
      h.FreeFrame = taken.NextFrame;
    }
    if (taken.NextFrame != kNoFrame) {
      if (const uint16_t rc = WriteWord(undo, data, int64_t{taken.NextFrame} + 8, taken.PrevFrame);
          rc != 0) {
        return rc;
      }
    } else {
      h.LastFreeFrame = taken.PrevFrame;
    }
  }
  if (h.LastFrame != kNoFrame) {
    if (const uint16_t rc = WriteWord(undo, data, int64_t{h.LastFrame} + 4, at); rc != 0) return rc;
  } else {
    h.BeginFrame = at;
  }
  const uint32_t hash = NameHash(xmsg_.To) | (xmsg_.Has(kAttrRead) ? IndexRecord::kReceivedBit : 0);
  uint8_t record[IndexRecord::kEncodedLength];
  IndexRecord{at, id, hash}.EncodeTo(record);
  if (const uint16_t rc = undo.Write(index, slot, record, sizeof record); rc != 0) return rc;

  *position = h.NumMsg;
  h.NumMsg += 1;
  h.HighMsg = h.NumMsg;
  h.Uid = id + 1;
  h.LastFrame = at;
  if (!reused) h.EndFrame = at + FrameHeader::kEncodedLength + need;
  if (const uint16_t rc = WriteBaseHeader(undo, data, h); rc != 0) return rc;
  *umsgid = id;
  *offset = at;
  return 0;
}

void SquishMessageBase::RewriteHeader() {
  if (!isOpen_ || !found_) return;
  msgbase::FileVar data(fs_), index(fs_);
  if (LockForChange(data) != 0) return;
  UndoLog undo;
  uint16_t rc = OpenIndexForChange(index);
  if (rc == 0) rc = RewriteLocked(data, index, undo);
  if (rc != 0 && !undo.empty()) {
    undo.Undo();
    data.file.Commit();
    if (index.file.is_open()) index.file.Commit();
  }
  msgbase::CloseFile(index);
  UnlockAfterChange(data);
  blockCount_ = 0;
  dataReader_.Forget();
}

uint16_t SquishMessageBase::RewriteLocked(msgbase::FileVar& data, msgbase::FileVar& index,
                                          UndoLog& undo) {
  BaseHeader h;
  if (const uint16_t rc = ReadHeaderLocked(data, &h); rc != 0) return rc;
  size_t position = 0;
  IndexRecord record;
  if (const uint16_t rc = FindRecord(index, h.NumMsg, current_.record.Umsgid, &position, &record);
      rc != 0) {
    return rc;
  }
  FrameHeader frame;
  if (const uint16_t rc = ReadFrameHeader(data, h, record.Offset, &frame); rc != 0) return rc;
  if (frame.FrameType != kFrameMessage || frame.MsgLength < Xmsg::kEncodedLength) {
    return kInconsistentBase;
  }
  uint8_t bytes[Xmsg::kEncodedLength];
  xmsg_.EncodeTo(bytes);
  if (const uint16_t rc = undo.Write(data, int64_t{record.Offset} + FrameHeader::kEncodedLength,
                                     bytes, sizeof bytes);
      rc != 0) {
    return rc;
  }
  const uint32_t hash =
      (record.Hash & ~IndexRecord::kReceivedBit) | (IsRcvd() ? IndexRecord::kReceivedBit : 0);
  if (hash != record.Hash) {
    if (const uint16_t rc = WriteWord(
            undo, index, static_cast<int64_t>(position * IndexRecord::kEncodedLength) + 8, hash);
        rc != 0) {
      return rc;
    }
  }
  if (const uint16_t rc = Commit(index); rc != 0) return rc;
  return Commit(data);
}

uint16_t SquishMessageBase::DeleteMsg() {
  if (!isOpen_) return platform::kDosBadHandle;
  if (!found_) return platform::kDosFileNotFound;
  msgbase::FileVar data(fs_), index(fs_);
  uint16_t rc = LockForChange(data);
  if (rc != 0) return rc;
  UndoLog undo;
  rc = OpenIndexForChange(index);
  if (rc == 0) rc = DeleteLocked(data, index, undo);
  if (rc != 0 && !undo.empty()) {
    undo.Undo();
    data.file.Commit();
    if (index.file.is_open()) index.file.Commit();
  }
  msgbase::CloseFile(index);
  UnlockAfterChange(data);
  blockCount_ = 0;
  dataReader_.Forget();
  if (rc == 0) {
    RefreshHeader();
    loaded_ = false;
  }
  return rc;
}

uint16_t SquishMessageBase::DeleteLocked(msgbase::FileVar& data, msgbase::FileVar& index,
                                         UndoLog& undo) {
  BaseHeader h;
  if (const uint16_t rc = ReadHeaderLocked(data, &h); rc != 0) return rc;
  if (index.file.Size() <
      static_cast<int64_t>(h.NumMsg) * static_cast<int64_t>(IndexRecord::kEncodedLength)) {
    return kInconsistentBase;
  }
  size_t position = 0;
  IndexRecord record;
  if (const uint16_t rc = FindRecord(index, h.NumMsg, current_.record.Umsgid, &position, &record);
      rc != 0) {
    return rc;
  }
  const uint32_t at = record.Offset;
  FrameHeader frame;
  if (const uint16_t rc = ReadFrameHeader(data, h, at, &frame); rc != 0) return rc;
  if (frame.FrameType != kFrameMessage) return kInconsistentBase;

  // The neighbours on the message chain must point at it.
  FrameHeader prev, next;
  if (frame.PrevFrame != kNoFrame) {
    if (const uint16_t rc = ReadFrameHeader(data, h, frame.PrevFrame, &prev); rc != 0) return rc;
    if (prev.NextFrame != at) return kInconsistentBase;
  } else if (h.BeginFrame != at) {
    return kInconsistentBase;
  }
  if (frame.NextFrame != kNoFrame) {
    if (const uint16_t rc = ReadFrameHeader(data, h, frame.NextFrame, &next); rc != 0) return rc;
    if (next.PrevFrame != at) return kInconsistentBase;
  } else if (h.LastFrame != at) {
    return kInconsistentBase;
  }
  FrameHeader last_free;
  if (h.LastFreeFrame != kNoFrame) {
    if (const uint16_t rc = ReadFrameHeader(data, h, h.LastFreeFrame, &last_free); rc != 0) {
      return rc;
    }
    if (last_free.FrameType != kFrameFree) return kInconsistentBase;
  }

  // Off the message chain.
  if (frame.PrevFrame != kNoFrame) {
    if (const uint16_t rc = WriteWord(undo, data, int64_t{frame.PrevFrame} + 4, frame.NextFrame);
        rc != 0) {
      return rc;
    }
  } else {
    h.BeginFrame = frame.NextFrame;
  }
  if (frame.NextFrame != kNoFrame) {
    if (const uint16_t rc = WriteWord(undo, data, int64_t{frame.NextFrame} + 8, frame.PrevFrame);
        rc != 0) {
      return rc;
    }
  } else {
    h.LastFrame = frame.PrevFrame;
  }
  // Onto the end of the free chain.
  FrameHeader freed = frame;
  freed.NextFrame = kNoFrame;
  freed.PrevFrame = h.LastFreeFrame;
  freed.FrameType = kFrameFree;
  uint8_t bytes[FrameHeader::kEncodedLength];
  freed.EncodeTo(bytes);
  if (const uint16_t rc = undo.Write(data, at, bytes, sizeof bytes); rc != 0) return rc;
  if (h.LastFreeFrame != kNoFrame) {
    if (const uint16_t rc = WriteWord(undo, data, int64_t{h.LastFreeFrame} + 4, at); rc != 0) {
      return rc;
    }
  } else {
    h.FreeFrame = at;
  }
  h.LastFreeFrame = at;

  // The records after it move up; a blank record is left at the end.
  const size_t count = h.NumMsg;
  std::vector<uint8_t> block(kIndexBlockRecords * IndexRecord::kEncodedLength);
  for (size_t from = position + 1; from < count; from += kIndexBlockRecords) {
    const size_t n = std::min(kIndexBlockRecords, count - from);
    const size_t length = n * IndexRecord::kEncodedLength;
    if (const uint16_t rc = ReadAt(index, static_cast<int64_t>(from * IndexRecord::kEncodedLength),
                                   block.data(), length);
        rc != 0) {
      return rc;
    }
    if (const uint16_t rc =
            undo.Write(index, static_cast<int64_t>((from - 1) * IndexRecord::kEncodedLength),
                       block.data(), length);
        rc != 0) {
      return rc;
    }
  }
  uint8_t blank[IndexRecord::kEncodedLength];
  IndexRecord::Blank().EncodeTo(blank);
  if (const uint16_t rc =
          undo.Write(index, static_cast<int64_t>((count - 1) * IndexRecord::kEncodedLength), blank,
                     sizeof blank);
      rc != 0) {
    return rc;
  }
  if (const uint16_t rc = Commit(index); rc != 0) return rc;
  if (const uint16_t rc = Commit(data); rc != 0) return rc;

  h.NumMsg -= 1;
  h.HighMsg = h.NumMsg;
  // The tosser's mark is a message number: those after the deleted one moved down.
  if (h.HighWater > position) h.HighWater -= 1;
  if (const uint16_t rc = WriteBaseHeader(undo, data, h); rc != 0) return rc;
  return Commit(data);
}

void SquishMessageBase::SetLastRead(int32_t user_number, int32_t number) {
  if (user_number < 0) return;
  const int64_t offset = static_cast<int64_t>(user_number) * LastReadEntry::kEncodedLength;
  if (offset > INT32_MAX - static_cast<int64_t>(LastReadEntry::kEncodedLength)) return;
  msgbase::FileVar data(fs_);
  if (LockForChange(data) != 0) return;

  msgbase::FileVar file(fs_);
  file.access = platform::Access::kReadWrite;
  file.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(file, FileName(kLastReadExtension));
  bool created = false;
  bool open = msgbase::ResetRetry(file, 1);
  if (!open && msgbase::LastFileError(file) == platform::kDosFileNotFound) {
    created = msgbase::CreateNewChecked(file, 1);
    open = created || (msgbase::LastFileError(file) == platform::kDosFileExists &&
                       msgbase::ResetRetry(file, 1));
  }
  uint16_t rc = open ? 0 : msgbase::LastFileError(file);
  UndoLog undo;
  if (rc == 0) {
    const int64_t size = file.file.Size();
    uint8_t entry[LastReadEntry::kEncodedLength];
    LastReadEntry{number < 0 ? 0u : static_cast<uint32_t>(number)}.EncodeTo(entry);
    if (size < 0) {
      rc = platform::kDosBadHandle;
    } else if (offset >= size && size % LastReadEntry::kEncodedLength != 0) {
      // The file ends inside another user's entry, which read as 0: its bytes
      // become 0 so that it still does once the file is longer.
      const int64_t whole = size - size % LastReadEntry::kEncodedLength;
      const uint8_t zeros[LastReadEntry::kEncodedLength] = {};
      rc = undo.Write(file, whole, zeros, static_cast<size_t>(size - whole));
    }
    // Entries between the old end and this one read as 0 (a hole).
    if (rc == 0) rc = undo.Write(file, offset, entry, sizeof entry);
    if (rc != 0 && !undo.empty()) undo.Undo();
  }
  if (rc == 0) {
    // A last-read entry is not forced to the disk, as other Squish tools and
    // the door's other last-read files write theirs: a commit here would cost
    // every scan of the area a wait on the disk for a pointer that the next
    // scan writes again.
    UnlockAfterChange(data);
    msgbase::CloseFile(file);
    return;
  }
  if (file.file.is_open()) {
    const uint16_t closed = file.file.Close();
    if (rc == 0) rc = closed;
  }
  // A file this write made and could not fill goes again.
  if (rc != 0 && created) fs_.DeleteFile(file.name);
  UnlockAfterChange(data);
}

}  // namespace squish
