// JamMessageBase: the writing side. Every change of the base is made under
// the JAM lock, held only for that change; a change that fails half way is
// undone before the lock goes.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "jam/jam_message_base.h"
#include "jam/jam_text.h"
#include "msgbase/kinds.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/run_error.h"

namespace jam {

namespace {

// The size of an open file could not be had.
constexpr uint16_t kGeneralFailure = platform::kDosGeneralFailure;

// Opens an existing file of the base for writing.
bool OpenForWriting(msgbase::FileVar& f, const std::string& name) {
  f.access = platform::Access::kReadWrite;
  f.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(f, name);
  return msgbase::ResetRetry(f, 1);
}

// Writes bytes at an offset; the DOS code (0 on success).
uint16_t WriteAt(msgbase::FileVar& f, int64_t offset, const void* bytes, size_t count) {
  if (!msgbase::SeekRecord(f, offset) || !msgbase::WriteBlockRetry(f, bytes, count)) {
    return msgbase::LastFileError(f);
  }
  return 0;
}

uint16_t ReadAt(msgbase::FileVar& f, int64_t offset, void* bytes, size_t count) {
  size_t got = 0;
  if (!msgbase::SeekRecord(f, offset) || !msgbase::ReadBlockRetry(f, bytes, count, &got)) {
    return msgbase::LastFileError(f);
  }
  return got == count ? 0 : platform::kReadPastEnd;
}

uint32_t TypeBits(int mail_type) {
  switch (mail_type) {
    case msgbase::kMailEcho:
      return kAttrTypeEcho;
    case msgbase::kMailNet:
      return kAttrTypeNet;
    default:
      return kAttrTypeLocal;
  }
}

// The first last-read record keyed by `crc` (deleted records aside), read in
// blocks; false when there is none or the file cannot be read (*error). When
// there is none, *size is the file's size (it was read to its end).
bool SearchLastRead(msgbase::FileVar& f, uint32_t crc, LastReadRecord* found, int64_t* index,
                    uint16_t* error, int64_t* size = nullptr) {
  *error = 0;
  if (size != nullptr) *size = 0;
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes);
  if (!msgbase::SeekRecord(f, 0)) {
    *error = msgbase::LastFileError(f);
    return false;
  }
  int64_t record = 0;
  for (;;) {
    size_t got = 0;
    if (!msgbase::ReadBlockRetry(f, block.get(), kBlockBytes, &got)) {
      *error = msgbase::LastFileError(f);
      return false;
    }
    const size_t records = got / LastReadRecord::kEncodedLength;
    for (size_t k = 0; k < records; ++k) {
      const LastReadRecord r =
          LastReadRecord::DecodeFrom(&block[k * LastReadRecord::kEncodedLength]);
      if (!r.IsDeleted() && r.UserCRC == crc) {
        *found = r;
        *index = record + static_cast<int64_t>(k);
        return true;
      }
    }
    record += static_cast<int64_t>(records);
    if (size != nullptr) *size += static_cast<int64_t>(got);
    if (got < kBlockBytes) return false;
  }
}

}  // namespace

// --- the lock

uint16_t JamMessageBase::TakeLock() {
  if (isLocked_) return 0;
  if (!OpenForWriting(lockFile_, FileName(kHeaderExtension))) {
    return msgbase::LastFileError(lockFile_);
  }
  if (msgbase::LockRangeRetry(lockFile_, kLockStart, kLockLength) != 0) {
    msgbase::CloseFile(lockFile_);
    return kLockFailed;
  }
  isLocked_ = true;
  return 0;
}

void JamMessageBase::ReleaseLock() {
  if (lockFile_.file.is_open()) {
    msgbase::UnlockRegion(lockFile_, kLockStart, kLockLength);
    // The lock belongs to the open file: closing it lets the lock go in any case.
    msgbase::CloseFile(lockFile_);
  }
  isLocked_ = false;
}

bool JamMessageBase::LockBase() { return TakeLock() == 0; }

bool JamMessageBase::UnlockBase() {
  if (!isLocked_) return true;
  const bool unlocked = msgbase::UnlockRegion(lockFile_, kLockStart, kLockLength) == 0;
  ReleaseLock();
  return unlocked;
}

uint16_t JamMessageBase::ReadLockedBase(uint8_t* bytes) {
  size_t got = 0;
  if (!msgbase::SeekRecord(lockFile_, 0) ||
      !msgbase::ReadBlockRetry(lockFile_, bytes, BaseHeader::kEncodedLength, &got)) {
    return msgbase::LastFileError(lockFile_);
  }
  if (got != BaseHeader::kEncodedLength || !HasSignature(bytes)) return kNotAJamBase;
  return 0;
}

// --- creating a base

uint16_t JamMessageBase::CreateBase(uint16_t, uint16_t) {
  if (location_.empty()) return platform::kDosPathNotFound;
  // The .jhr last: a reader takes a base as there once its header is.
  const std::string_view extensions[] = {kTextExtension, kIndexExtension, kLastReadExtension,
                                         kHeaderExtension};
  std::vector<std::string> made;
  uint16_t result = 0;
  for (std::string_view extension : extensions) {
    msgbase::FileVar f(fs_);
    msgbase::AssignChecked(f, FileName(extension));
    // Made only where no file is, and never through a link planted there.
    if (!msgbase::CreateNewChecked(f, 1)) {
      result = msgbase::LastFileError(f);
      break;
    }
    made.push_back(f.name);
    if (extension == kHeaderExtension) {
      uint8_t bytes[BaseHeader::kEncodedLength] = {};
      BaseHeader::Fresh(JamStamp(fs_.clock().Now())).EncodeTo(bytes);
      result = WriteAt(f, 0, bytes, sizeof bytes);
      if (result == 0) result = f.file.Commit();
    }
    const uint16_t closed = f.file.Close();
    if (result == 0) result = closed;
    if (result != 0) break;
  }
  // A base begun and not finished would never open: what was made goes.
  if (result != 0) {
    for (const std::string& name : made) fs_.DeleteFile(name);
  }
  return result;
}

// --- appending a message

uint16_t JamMessageBase::AppendMessage(const std::vector<uint8_t>& subfields,
                                       const std::string& text, uint32_t receiver_crc, Undo* undo,
                                       msgbase::FileVar* text_file, msgbase::FileVar* index_file) {
  uint8_t base_bytes[BaseHeader::kEncodedLength];
  uint16_t result = ReadLockedBase(base_bytes);
  if (result != 0) return result;
  BaseHeader fresh = BaseHeader::DecodeFrom(base_bytes);
  if (!OpenForWriting(*text_file, FileName(kTextExtension))) {
    return msgbase::LastFileError(*text_file);
  }
  if (!OpenForWriting(*index_file, FileName(kIndexExtension))) {
    return msgbase::LastFileError(*index_file);
  }
  const int64_t text_end = text_file->file.Size();
  const int64_t header_end = lockFile_.file.Size();
  const int64_t index_size = index_file->file.Size();
  if (text_end < 0 || header_end < 0 || index_size < 0) return kGeneralFailure;
  if (header_end < static_cast<int64_t>(BaseHeader::kEncodedLength)) return kNotAJamBase;
  // The number is the next record's; a partial record another writer left
  // at the end is written over.
  const int64_t records = index_size / static_cast<int64_t>(IndexRecord::kEncodedLength);
  const int64_t number = static_cast<int64_t>(fresh.BaseMsgNum) + records;
  const int64_t header_size = static_cast<int64_t>(MsgHeader::kEncodedLength + subfields.size());
  constexpr int64_t kOffsetLimit = 0xFFFFFFFE;  // 0xFFFFFFFF is "no header"
  if (number < 1 || number > std::numeric_limits<int32_t>::max() ||
      text_end + static_cast<int64_t>(text.size()) > kOffsetLimit ||
      header_end + header_size > kOffsetLimit) {
    return kBaseFull;
  }
  undo->armed = true;
  undo->text = text_end;
  undo->headers = header_end;
  undo->index = index_size;
  std::memcpy(undo->base, base_bytes, sizeof base_bytes);

  header_.TxtOffset = static_cast<uint32_t>(text_end);
  header_.TxtLen = static_cast<uint32_t>(text.size());
  header_.MessageNumber = static_cast<uint32_t>(number);
  header_.SubfieldLen = static_cast<uint32_t>(subfields.size());
  std::vector<uint8_t> header_bytes(MsgHeader::kEncodedLength);
  header_.EncodeTo(header_bytes.data());
  header_bytes.insert(header_bytes.end(), subfields.begin(), subfields.end());
  uint8_t index_bytes[IndexRecord::kEncodedLength];
  IndexRecord{receiver_crc, static_cast<uint32_t>(header_end)}.EncodeTo(index_bytes);

  // Text, header, index record: a reader meets the record only once the rest is there.
  if (!text.empty()) {
    result = WriteAt(*text_file, text_end, text.data(), text.size());
    if (result != 0) return result;
  }
  result = WriteAt(lockFile_, header_end, header_bytes.data(), header_bytes.size());
  if (result != 0) return result;
  result = WriteAt(*index_file, records * static_cast<int64_t>(IndexRecord::kEncodedLength),
                   index_bytes, sizeof index_bytes);
  if (result != 0) return result;

  // The whole base header back, its reserved bytes as read under the lock.
  ++fresh.ActiveMsgs;
  ++fresh.ModCounter;
  fresh.EncodeTo(base_bytes);
  undo->base_written = true;
  result = WriteAt(lockFile_, 0, base_bytes, sizeof base_bytes);
  if (result != 0) return result;
  for (msgbase::FileVar* f : {text_file, index_file, &lockFile_}) {
    result = f->file.Commit();
    if (result != 0) return result;
  }
  base_ = fresh;
  position_ = records;
  currentNumber_ = static_cast<int32_t>(number);
  currentEntry_ = IndexRecord{receiver_crc, static_cast<uint32_t>(header_end)};
  return 0;
}

void JamMessageBase::RollBack(const Undo& undo, msgbase::FileVar* text_file,
                              msgbase::FileVar* index_file) {
  if (!undo.armed) return;
  if (text_file->file.is_open()) {
    text_file->file.Truncate(undo.text);
    text_file->file.Commit();
  }
  if (index_file->file.is_open()) {
    index_file->file.Truncate(undo.index);
    index_file->file.Commit();
  }
  lockFile_.file.Truncate(undo.headers);
  if (undo.base_written) WriteAt(lockFile_, 0, undo.base, sizeof undo.base);
  lockFile_.file.Commit();
}

uint16_t JamMessageBase::WriteMsg() {
  if (!isOpen_) return platform::kDosBadHandle;
  const WrittenParts parts = SplitWrittenText(written_);
  std::vector<Subfield> subfields;
  if (origSet_) subfields.push_back({kOrigAddress, 0, msgbase::AddrToText(orig_)});
  if (destSet_) subfields.push_back({kDestAddress, 0, msgbase::AddrToText(dest_)});
  subfields.push_back({kSenderName, 0, from_});
  subfields.push_back({kReceiverName, 0, to_});
  subfields.push_back({kSubjectText, 0, subject_});
  subfields.insert(subfields.end(), parts.controls.begin(), parts.controls.end());
  const std::vector<uint8_t> subfield_bytes = EncodeSubfields(subfields);

  const MsgHeader before = header_;
  header_.Revision = 1;
  header_.MSGIDcrc = parts.msgid.empty() ? kNoValue : JamCrc(parts.msgid);
  header_.REPLYcrc = parts.reply.empty() ? kNoValue : JamCrc(parts.reply);
  header_.Attribute = (header_.Attribute & ~(kAttrTypeMask | kAttrDeleted)) | TypeBits(mailType_);
  header_.DateProcessed = JamStamp(fs_.clock().Now());
  header_.PasswordCRC = kNoValue;

  const bool wasLocked = isLocked_;
  if (!wasLocked) {
    const uint16_t rc = TakeLock();
    if (rc != 0) {
      header_ = before;
      return rc;
    }
  }
  Undo undo;
  msgbase::FileVar text_file(fs_), index_file(fs_);
  uint16_t result =
      AppendMessage(subfield_bytes, parts.text, JamCrc(to_), &undo, &text_file, &index_file);
  if (result == 0 && !wasLocked) {
    if (msgbase::UnlockRegion(lockFile_, kLockStart, kLockLength) != 0) {
      // Still held: the message is taken back first, then the lock goes with the file.
      result = kLockFailed;
    } else {
      isLocked_ = false;
      msgbase::CloseFile(lockFile_);
    }
  }
  if (result != 0) {
    RollBack(undo, &text_file, &index_file);
    if (!wasLocked) ReleaseLock();
    header_ = before;
    currentNumber_ = 0;
    currentEntry_ = IndexRecord{};
  }
  msgbase::CloseFile(text_file);
  msgbase::CloseFile(index_file);
  windowLength_ = 0;
  blockValid_ = false;
  // Stored, the new message is the current one.
  if (result == 0) writing_ = false;
  return result;
}

// --- changing a stored header

template <typename Change>
uint16_t JamMessageBase::ChangeHeader(bool unchanged_only, Change change) {
  if (!isOpen_) return platform::kDosBadHandle;
  // A record without a header has nothing to change.
  if (currentNumber_ == 0 || currentEntry_.IsDeleted()) return platform::kDosInvalidFunction;
  const bool wasLocked = isLocked_;
  uint16_t result = wasLocked ? 0 : TakeLock();
  if (result != 0) return result;
  uint8_t base_bytes[BaseHeader::kEncodedLength];
  uint8_t old_base[BaseHeader::kEncodedLength];
  uint8_t fixed[MsgHeader::kEncodedLength];
  uint8_t old_fixed[MsgHeader::kEncodedLength];
  const int64_t at = currentEntry_.HdrOffset;
  bool header_written = false, base_written = false;
  result = ReadLockedBase(base_bytes);
  if (result == 0 && unchanged_only &&
      BaseHeader::DecodeFrom(base_bytes).ModCounter != base_.ModCounter) {
    result = kBaseChanged;
  }
  if (result == 0) result = ReadAt(lockFile_, at, fixed, sizeof fixed);
  if (result == 0 && !HasSignature(fixed)) result = platform::kDosFileNotFound;
  if (result == 0) {
    std::memcpy(old_base, base_bytes, sizeof base_bytes);
    std::memcpy(old_fixed, fixed, sizeof fixed);
    MsgHeader stored = MsgHeader::DecodeFrom(fixed);
    const int active_change = change(&stored);
    stored.EncodeTo(fixed);
    BaseHeader fresh = BaseHeader::DecodeFrom(base_bytes);
    if (active_change < 0 && fresh.ActiveMsgs > 0) --fresh.ActiveMsgs;
    if (active_change > 0) ++fresh.ActiveMsgs;
    ++fresh.ModCounter;
    fresh.EncodeTo(base_bytes);
    header_written = true;
    result = WriteAt(lockFile_, at, fixed, sizeof fixed);
    if (result == 0) {
      base_written = true;
      result = WriteAt(lockFile_, 0, base_bytes, sizeof base_bytes);
    }
    if (result == 0) result = lockFile_.file.Commit();
    if (result == 0) {
      base_ = fresh;
      header_ = stored;
    }
  }
  if (result == 0 && !wasLocked && msgbase::UnlockRegion(lockFile_, kLockStart, kLockLength) != 0) {
    result = kLockFailed;
  }
  if (result != 0) {
    if (header_written) WriteAt(lockFile_, at, old_fixed, sizeof old_fixed);
    if (base_written) WriteAt(lockFile_, 0, old_base, sizeof old_base);
    if (header_written) lockFile_.file.Commit();
  }
  if (!wasLocked) ReleaseLock();
  windowLength_ = 0;
  return result;
}

uint16_t JamMessageBase::DeleteMsg() {
  const uint16_t result = ChangeHeader(false, [](MsgHeader* stored) {
    if (stored->Has(kAttrDeleted)) return 0;
    stored->Attribute |= kAttrDeleted;
    return -1;
  });
  if (result == 0) deleted_ = true;
  return result;
}

void JamMessageBase::RewriteHeader() {
  // The work area must hold the current message's header.
  if (deleted_ || writing_) return;
  const MsgHeader mine = header_;
  ChangeHeader(true, [&mine](MsgHeader* stored) {
    const bool was_deleted = stored->Has(kAttrDeleted);
    stored->TimesRead = mine.TimesRead;
    stored->ReplyTo = mine.ReplyTo;
    stored->Reply1st = mine.Reply1st;
    stored->ReplyNext = mine.ReplyNext;
    stored->DateWritten = mine.DateWritten;
    stored->DateReceived = mine.DateReceived;
    stored->DateProcessed = mine.DateProcessed;
    stored->Attribute = mine.Attribute;
    stored->Attribute2 = mine.Attribute2;
    stored->Cost = mine.Cost;
    const bool deleted = stored->Has(kAttrDeleted);
    return deleted == was_deleted ? 0 : (deleted ? -1 : 1);
  });
}

// --- last-read records

int32_t JamMessageBase::GetLastRead(int32_t) {
  if (userName_.empty()) return 0;
  msgbase::FileVar f(fs_);
  f.access = platform::Access::kReadOnly;
  f.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(f, FileName(kLastReadExtension));
  // No .jlr (tossers make bases without one), or none to be read: no pointer.
  if (!msgbase::ResetRetry(f, 1)) return 0;
  LastReadRecord record;
  int64_t index = 0;
  uint16_t error = 0;
  const bool found = SearchLastRead(f, JamCrc(userName_), &record, &index, &error);
  msgbase::CloseFile(f);
  if (!found) return 0;
  return static_cast<int32_t>(
      std::min<uint32_t>(record.LastReadMsg, std::numeric_limits<int32_t>::max()));
}

void JamMessageBase::SetLastRead(int32_t user_number, int32_t number) {
  if (userName_.empty() || location_.empty()) return;
  StoreLastRead(static_cast<uint32_t>(user_number), static_cast<uint32_t>(std::max(number, 0)));
}

uint16_t JamMessageBase::StoreLastRead(uint32_t user_id, uint32_t number) {
  const bool wasLocked = isLocked_;
  uint16_t result = wasLocked ? 0 : TakeLock();
  if (result != 0) return result;

  msgbase::FileVar f(fs_);
  f.access = platform::Access::kReadWrite;
  f.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(f, FileName(kLastReadExtension));
  bool created = false;
  bool opened = msgbase::ResetRetry(f, 1);
  // Tossers make bases without a .jlr: it is made at the first pointer (and
  // opened as it is when another program made it meanwhile).
  if (!opened && msgbase::LastFileError(f) == platform::kDosFileNotFound) {
    created = opened = msgbase::CreateNewChecked(f, 1);
    if (!opened && msgbase::LastFileError(f) == platform::kDosFileExists) {
      opened = msgbase::ResetRetry(f, 1);
    }
  }
  if (!opened) result = msgbase::LastFileError(f);

  const uint32_t crc = JamCrc(userName_);
  int64_t size = 0;
  LastReadRecord old;
  int64_t index = 0;
  bool found = false;
  bool written = false;
  // Where a new record goes (and what a failed append is cut back to): the
  // end of the file, as the search read it.
  if (result == 0) found = SearchLastRead(f, crc, &old, &index, &result, &size);
  if (result == 0) {
    LastReadRecord record = found ? old : LastReadRecord{crc, user_id, 0, 0};
    record.UserID = user_id;
    record.LastReadMsg = number;
    record.HighReadMsg = std::max(record.HighReadMsg, number);
    uint8_t bytes[LastReadRecord::kEncodedLength];
    record.EncodeTo(bytes);
    if (!found) index = size / static_cast<int64_t>(LastReadRecord::kEncodedLength);
    written = true;
    // Not committed, as no base's last-read pointers are: a scan ends with
    // one per area, and losing one to a crash costs a message shown again.
    result = WriteAt(f, index * static_cast<int64_t>(LastReadRecord::kEncodedLength), bytes,
                     sizeof bytes);
  }
  bool unlocked = false;
  if (result == 0 && !wasLocked) {
    unlocked = msgbase::UnlockRegion(lockFile_, kLockStart, kLockLength) == 0;
    if (!unlocked) result = kLockFailed;  // still held: the record is put back first
  }
  if (result != 0 && written) {
    // The record as it was, or none.
    if (found) {
      uint8_t bytes[LastReadRecord::kEncodedLength];
      old.EncodeTo(bytes);
      WriteAt(f, index * static_cast<int64_t>(LastReadRecord::kEncodedLength), bytes, sizeof bytes);
    } else {
      f.file.Truncate(size);
    }
  }
  msgbase::CloseFile(f);
  if (result != 0 && created) fs_.DeleteFile(f.name);
  if (unlocked) {
    isLocked_ = false;
    msgbase::CloseFile(lockFile_);
  } else if (!wasLocked) {
    ReleaseLock();
  }
  return result;
}

}  // namespace jam
