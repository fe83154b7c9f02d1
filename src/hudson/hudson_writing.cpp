// HudsonMessageBase: the writing side. A new message is built in the object
// (its header and text blocks) and appended under the base lock, whole or not
// at all: an append that fails half way is cut back, with its export entry,
// before the lock goes, and one a writer killed half way left is cut off by
// the next writer. Creating a base, rewriting or deleting a stored message
// and storing a last-read pointer are here too.
#include <algorithm>

#include "hudson/hudson_message_base.h"
#include "msgbase/coding.h"
#include "msgbase/kinds.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"

namespace hudson {

namespace {

constexpr char kCtrlA = 1;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kSoftCR = static_cast<char>(0x8D);

}  // namespace

// Where each file stood before a message was appended, to cut it back.
struct HudsonMessageBase::AppendUndo {
  bool armed = false;
  int64_t text = 0, hdr = 0, toidx = 0, idx = 0;
  std::string export_list;  // empty: none written to
  int64_t export_size = 0;
};

uint16_t HudsonMessageBase::CreateBase(uint16_t, uint16_t) {
  // Each file is created exclusively: a base another node has begun is never
  // emptied, and a name planted as a link is refused.
  msgbase::FileVar idx(fs_), toidx(fs_), hdr(fs_), txt(fs_), inf(fs_);
  msgbase::FileVar* creates[] = {&idx, &toidx, &hdr, &txt, &inf};
  const std::string_view names[] = {kIndexFileName, kToIndexFileName, kHeaderFileName,
                                    kTextFileName, kInfoFileName};
  uint16_t result = 0;
  size_t made = 0;
  for (size_t i = 0; i < 5 && result == 0; ++i) {
    msgbase::AssignChecked(*creates[i], FileName(names[i]));
    if (msgbase::CreateNewChecked(*creates[i], 1)) {
      ++made;
    } else {
      result = msgbase::LastFileError(*creates[i]);
    }
  }
  if (result == 0) {
    info = MsgInfo::Fresh();
    uint8_t record[MsgInfo::kEncodedLength];
    info.EncodeTo(record);
    inf.record_size = MsgInfo::kEncodedLength;
    if (!msgbase::WriteBlockRetry(inf, record, 1)) result = msgbase::LastFileError(inf);
  }
  for (msgbase::FileVar* f : {&inf, &idx, &toidx, &txt, &hdr}) {
    if (f->file.is_open()) {
      uint16_t rc = f->file.Close();
      if (result == 0) result = rc;
    }
  }
  // A base begun and not finished would be refused as inconsistent ever
  // after: the files this call made go again.
  if (result != 0) {
    for (size_t i = 0; i < made; ++i) fs_.DeleteFile(creates[i]->name);
  }
  return result;
}

void HudsonMessageBase::StartNewMessage() {
  textBlock = 1;
  textPos = 0;
  header = MsgHeader::Fresh();
  origPoint = 0;
  destPoint = 0;
  // Waiting for export only when the writer says so (SetExportPending).
  exportPending = false;
  lastWasCR = true;
}

void HudsonMessageBase::SetMailType(int kind) { mailType = kind; }

void HudsonMessageBase::SetExportPending(bool on) { exportPending = on; }

void HudsonMessageBase::SetDest(const msgbase::NetAddress& address) {
  header.DestZone = static_cast<uint8_t>(address.zone);
  header.DestNet = address.net;
  header.DestNode = address.node;
  destPoint = address.point;
  if (address.point != 0)
    WriteLine(std::string(1, kCtrlA) + "TOPT " + std::to_string(address.point));
}

void HudsonMessageBase::SetOrig(const msgbase::NetAddress& address) {
  header.OrigZone = static_cast<uint8_t>(address.zone);
  header.OrigNet = address.net;
  header.OrigNode = address.node;
  origPoint = address.point;
  if (address.point != 0)
    WriteLine(std::string(1, kCtrlA) + "FMPT " + std::to_string(address.point));
}

void HudsonMessageBase::SetFrom(std::string_view name) {
  header.FromName = std::string(name.substr(0, 35));
}

void HudsonMessageBase::SetTo(std::string_view name) {
  header.ToName = std::string(name.substr(0, 35));
}

void HudsonMessageBase::SetSubj(std::string_view subject) {
  header.Subject = std::string(subject.substr(0, 72));
}

void HudsonMessageBase::SetCost(uint16_t cost) { header.Cost = cost; }

void HudsonMessageBase::SetReplyTo(int32_t number) {
  header.ReplyTo = static_cast<uint16_t>(number);
}

void HudsonMessageBase::SetNextReply(int32_t number) {
  header.NextReply = static_cast<uint16_t>(number);
}

void HudsonMessageBase::SetDate(std::string_view date) {
  std::string text = msgbase::PadLeft(date, '0', 8);
  text[2] = '-';
  text[5] = '-';
  header.Date = text;
}

void HudsonMessageBase::SetTime(std::string_view time) {
  std::string text = msgbase::PadLeft(time, '0', 5);
  text[2] = ':';
  header.Time = text;
}

void HudsonMessageBase::SetAttribute(uint8_t bit, bool on) {
  header.Attributes = on ? static_cast<uint8_t>(header.Attributes | bit)
                         : static_cast<uint8_t>(header.Attributes & ~bit);
}

void HudsonMessageBase::SetNetAttribute(uint8_t bit, bool on) {
  header.NetAttributes = on ? static_cast<uint8_t>(header.NetAttributes | bit)
                            : static_cast<uint8_t>(header.NetAttributes & ~bit);
}

void HudsonMessageBase::SetLocal(bool on) { SetAttribute(kAttrLocal, on); }

void HudsonMessageBase::SetRcvd(bool on) { SetAttribute(kAttrReceived, on); }

void HudsonMessageBase::SetPriv(bool on) { SetAttribute(kAttrPrivate, on); }

void HudsonMessageBase::SetCrash(bool on) { SetNetAttribute(kNetCrash, on); }

void HudsonMessageBase::SetKillSent(bool on) { SetNetAttribute(kNetKillSent, on); }

void HudsonMessageBase::SetSent(bool on) { SetNetAttribute(kNetSent, on); }

void HudsonMessageBase::SetFAttach(bool on) { SetNetAttribute(kNetFileAttached, on); }

void HudsonMessageBase::SetReqRct(bool on) { SetNetAttribute(kNetReturnReceiptRequest, on); }

void HudsonMessageBase::SetReqAud(bool on) { SetNetAttribute(kNetAuditRequest, on); }

void HudsonMessageBase::SetRetRct(bool on) { SetNetAttribute(kNetIsReturnReceipt, on); }

void HudsonMessageBase::SetFileReq(bool on) { SetNetAttribute(kNetFileRequest, on); }

void HudsonMessageBase::WriteText(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void HudsonMessageBase::WriteChar(char c) {
  if (textBlock < 1 || textBlock > kTextBufferBlocks || textPos > kBlockTextLength) return;
  if (textPos == kBlockTextLength) {
    if (textBlock == kTextBufferBlocks) {
      // The buffer is full: the rest of the text is dropped, and the line
      // it cut gets its closing CR from WriteMsg.
      lastWasCR = false;
      return;
    }
    Block(textBlock)[0] = static_cast<uint8_t>(kBlockTextLength);
    ++textBlock;
    textPos = 0;
  }
  if (c == kCR) {
    lastWasCR = true;
  } else if (c != kLF && c != kSoftCR) {
    lastWasCR = false;
  }
  ++textPos;
  Block(textBlock)[textPos] = static_cast<uint8_t>(c);
}

void HudsonMessageBase::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCR);
}

uint16_t HudsonMessageBase::SeekAllToEnd() {
  struct End {
    msgbase::FileVar* file;
    size_t record_size;
  } ends[] = {{&indexFile, MsgIndex::kEncodedLength},
              {&toIndexFile, MsgToIndex::kEncodedLength},
              {&textFile, MsgTextBlock::kEncodedLength},
              {&headerFile, MsgHeader::kEncodedLength}};
  for (const End& e : ends) {
    // After the last whole record: a record left half written is overwritten.
    int64_t records = WholeRecords(*e.file, e.record_size);
    if (records < 0)
      return e.file->file.is_open() ? platform::kDosGeneralFailure : platform::kDosBadHandle;
    if (!msgbase::SeekRecord(*e.file, records)) return msgbase::LastFileError(*e.file);
  }
  return 0;
}

void HudsonMessageBase::MendUnfinishedAppend() {
  if (msgbase::FileSizeOf(fs_, FileName(kInfoFileName)) != MsgInfo::kEncodedLength) return;
  struct Part {
    std::string_view name;
    size_t record_size;
    platform::DosFile file;
    int64_t size = 0;
  } parts[] = {{kIndexFileName, MsgIndex::kEncodedLength, {}},
               {kToIndexFileName, MsgToIndex::kEncodedLength, {}},
               {kHeaderFileName, MsgHeader::kEncodedLength, {}},
               {kTextFileName, MsgTextBlock::kEncodedLength, {}}};
  int64_t records[3] = {0, 0, 0};  // MSGIDX.BBS, MSGTOIDX.BBS, MSGHDR.BBS
  for (size_t i = 0; i < 4; ++i) {
    Part& p = parts[i];
    if (p.file.Open(fs_, FileName(p.name), platform::Access::kReadWrite) != 0) return;
    p.size = p.file.Size();
    if (p.size < 0) return;
    if (i < 3) records[i] = p.size / static_cast<int64_t>(p.record_size);
  }
  // Any other mismatch is no unfinished append: the write is refused.
  if (!AppendShape(records[2], records[1], records[0])) return;
  const int64_t whole = records[0];  // messages with all three records

  // Whole messages numbered above the counters were appended by a writer
  // that had not raised them yet; readers see them already. They are
  // counted, never cut: their numbers are taken.
  for (int64_t r = whole - 1; r >= 0; --r) {
    uint8_t record[MsgIndex::kEncodedLength];
    size_t got = 0;
    if (parts[0].file.Seek(r * static_cast<int64_t>(MsgIndex::kEncodedLength)) != 0 ||
        parts[0].file.Read(record, sizeof record, &got) != 0 || got != sizeof record) {
      break;
    }
    const MsgIndex last = MsgIndex::DecodeFrom(record);
    if (last.IsDeleted() || last.Number <= info.HighestNumber) break;
    info.HighestNumber = last.Number;
    info.ActiveCount = static_cast<uint16_t>(info.ActiveCount + 1);
    if (ValidBoard(last.Board)) {
      info.BoardActive[last.Board - 1] =
          static_cast<uint16_t>(info.BoardActive[last.Board - 1] + 1);
    }
  }

  // Export entries naming header records beyond the whole messages go first,
  // whether or not the base files need a cut: a writer ended after it cut
  // its records back but before its entry leaves such an entry, and the
  // next message would take that header record and be exported twice.
  for (std::string_view name : {kEchoMailFileName, kNetMailFileName}) {
    const std::string list_name = FileName(name);
    if (!msgbase::FileExists(fs_, list_name)) continue;
    platform::DosFile list;
    if (list.Open(fs_, list_name, platform::Access::kReadWrite) != 0) continue;
    const int64_t size = list.Size();
    int64_t entries = size / static_cast<int64_t>(ExportEntry::kEncodedLength);
    // Entries are appended with their messages: stale ones are last.
    while (entries > 0) {
      uint8_t entry[ExportEntry::kEncodedLength];
      size_t got = 0;
      if (list.Seek((entries - 1) * static_cast<int64_t>(ExportEntry::kEncodedLength)) != 0 ||
          list.Read(entry, sizeof entry, &got) != 0 || got != sizeof entry ||
          ExportEntry::DecodeFrom(entry).HeaderRecord < whole) {
        break;
      }
      --entries;
    }
    const int64_t want = entries * static_cast<int64_t>(ExportEntry::kEncodedLength);
    if (want != size) list.Truncate(want);
  }

  for (Part& p : parts) {
    // The text keeps its whole blocks: a cut message's blocks are left unused.
    const int64_t want = p.name == kTextFileName
                             ? p.size / static_cast<int64_t>(MsgTextBlock::kEncodedLength) *
                                   MsgTextBlock::kEncodedLength
                             : whole * static_cast<int64_t>(p.record_size);
    if (want != p.size && p.file.Truncate(want) != 0) return;
  }
}

uint16_t HudsonMessageBase::AppendRecords(AppendUndo* undo) {
  // What a writer ended half way left goes first.
  MendUnfinishedAppend();
  uint16_t result = SeekAllToEnd();
  if (result != 0) return result;
  const int64_t blocks = WholeRecords(textFile, MsgTextBlock::kEncodedLength);
  const int64_t headers = WholeRecords(headerFile, MsgHeader::kEncodedLength);
  // Counted under the lock, so nothing another writer did slips in between.
  if (WholeRecords(indexFile, MsgIndex::kEncodedLength) != headers ||
      WholeRecords(toIndexFile, MsgToIndex::kEncodedLength) != headers) {
    return kInconsistentBase;
  }
  // Room for the blocks, a header record number in a word, and a message
  // number below the deleted marker.
  if (blocks > kTextBlockLimit || headers >= 0xFFFF || info.HighestNumber >= kDeletedNumber - 1) {
    return kBaseFull;
  }
  undo->armed = true;
  undo->text = blocks * static_cast<int64_t>(MsgTextBlock::kEncodedLength);
  undo->hdr = headers * static_cast<int64_t>(MsgHeader::kEncodedLength);
  undo->toidx = headers * static_cast<int64_t>(MsgToIndex::kEncodedLength);
  undo->idx = headers * static_cast<int64_t>(MsgIndex::kEncodedLength);

  header.StartBlock = static_cast<uint16_t>(blocks);
  const uint16_t header_record = static_cast<uint16_t>(headers);
  info.HighestNumber = static_cast<uint16_t>(info.HighestNumber + 1);
  header.Number = info.HighestNumber;
  info.ActiveCount = static_cast<uint16_t>(info.ActiveCount + 1);
  if (ValidBoard(board)) {
    info.BoardActive[board - 1] = static_cast<uint16_t>(info.BoardActive[board - 1] + 1);
  }

  // The text goes first: a reader that meets the new header finds its text.
  uint8_t header_record_bytes[MsgHeader::kEncodedLength];
  header.EncodeTo(header_record_bytes);
  uint8_t to_record[MsgToIndex::kEncodedLength];
  MsgToIndex{header.ToName}.EncodeTo(to_record);
  uint8_t index_record[MsgIndex::kEncodedLength];
  MsgIndex{header.Number, header.Board}.EncodeTo(index_record);
  struct Append {
    msgbase::FileVar* file;
    const void* bytes;
    size_t count;
  } appends[] = {{&textFile, textBuffer.data(), header.BlockCount},
                 {&headerFile, header_record_bytes, 1},
                 {&toIndexFile, to_record, 1},
                 {&indexFile, index_record, 1}};
  for (const Append& a : appends) {
    if (!msgbase::WriteBlockRetry(*a.file, a.bytes, a.count))
      return msgbase::LastFileError(*a.file);
  }

  if (exportPending && (mailType == msgbase::kMailEcho || mailType == msgbase::kMailNet)) {
    result = AppendExportEntry(
        mailType == msgbase::kMailEcho ? kEchoMailFileName : kNetMailFileName, header_record, undo);
    if (result != 0) return result;
  }

  // On disk before the counters that make the message count.
  for (msgbase::FileVar* f : {&textFile, &headerFile, &toIndexFile, &indexFile}) {
    result = f->file.Commit();
    if (result != 0) return result;
  }
  return 0;
}

uint16_t HudsonMessageBase::AppendExportEntry(std::string_view name, uint16_t header_record,
                                              AppendUndo* undo) {
  msgbase::FileVar list(fs_);
  list.access = platform::Access::kReadWrite;
  list.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(list, FileName(name));
  bool opened = false;
  if (!msgbase::FileExists(fs_, list.name)) {
    opened = msgbase::CreateNewChecked(list, ExportEntry::kEncodedLength);
    if (list.last_error != platform::kDosFileExists && !opened) return list.last_error;
  }
  if (!opened && !msgbase::ResetRetry(list, ExportEntry::kEncodedLength)) {
    return msgbase::LastFileError(list);
  }
  const int64_t entries = WholeRecords(list, ExportEntry::kEncodedLength);
  uint16_t result = entries < 0 ? platform::kDosGeneralFailure : platform::kDosOk;
  if (result == 0) {
    undo->export_list = list.name;
    undo->export_size = entries * static_cast<int64_t>(ExportEntry::kEncodedLength);
    uint8_t entry[ExportEntry::kEncodedLength];
    ExportEntry{header_record}.EncodeTo(entry);
    if (!msgbase::SeekRecord(list, entries) || !msgbase::WriteBlockRetry(list, entry, 1)) {
      result = msgbase::LastFileError(list);
    }
  }
  if (result == 0) result = list.file.Commit();
  const uint16_t closed = list.file.Close();
  return result != 0 ? result : closed;
}

bool HudsonMessageBase::RollBack(const AppendUndo& undo) {
  if (!undo.armed) return true;
  bool whole = true;
  whole &= textFile.file.Truncate(undo.text) == 0;
  whole &= headerFile.file.Truncate(undo.hdr) == 0;
  whole &= toIndexFile.file.Truncate(undo.toidx) == 0;
  whole &= indexFile.file.Truncate(undo.idx) == 0;
  if (!undo.export_list.empty()) {
    platform::DosFile list;
    whole &= list.Open(fs_, undo.export_list, platform::Access::kReadWrite) == 0 &&
             list.Truncate(undo.export_size) == 0;
  }
  return whole;
}

uint16_t HudsonMessageBase::WriteMsg() {
  if (!isOpen) return platform::kDosBadHandle;
  if (!ValidBoard(board)) return platform::kDosInvalidFunction;
  // Every stored text ends with a CR.
  if (!lastWasCR) {
    if (textBlock == kTextBufferBlocks && textPos == kBlockTextLength) {
      Block(textBlock)[textPos] = static_cast<uint8_t>(kCR);
      lastWasCR = true;
    } else {
      WriteChar(kCR);
    }
  }
  header.BlockCount = textBlock;
  Block(textBlock)[0] = static_cast<uint8_t>(textPos);

  switch (mailType) {
    case msgbase::kMailEcho:
      SetAttribute(kAttrNetExportPending | kAttrNetmail, false);
      SetAttribute(kAttrEchoExportPending, exportPending);
      break;
    case msgbase::kMailNet:
      SetAttribute(kAttrEchoExportPending, false);
      SetAttribute(kAttrNetmail, true);
      SetAttribute(kAttrNetExportPending, exportPending);
      break;
    default:
      SetAttribute(kAttrNetExportPending | kAttrNetmail | kAttrEchoExportPending, false);
      break;
  }
  header.Board = static_cast<uint8_t>(board);

  const bool wasLocked = isLocked;
  if (!wasLocked && !LockBase()) return kLockFailed;

  const MsgInfo before = info;
  AppendUndo undo;
  uint16_t result = AppendRecords(&undo);
  bool countersWritten = false;
  if (result == 0 && !wasLocked) {
    countersWritten = true;
    result = StoreCounters();
  }
  if (result == 0 && !wasLocked) {
    // Still held when the unlock is refused: the message is taken back
    // first, then the lock is given up with the file.
    if (msgbase::UnlockRegion(infoFile, kBaseLockStart, kBaseLockLength) != 0) {
      result = kLockFailed;
    } else {
      isLocked = false;
    }
  }
  if (result != 0) {
    RollBack(undo);
    info = before;
    if (countersWritten) StoreCounters();
    header.Number = 0;
    if (!wasLocked && isLocked) ReleaseLock();
    return result;
  }
  msgLoc = static_cast<uint16_t>(undo.hdr / static_cast<int64_t>(MsgHeader::kEncodedLength));
  return 0;
}

void HudsonMessageBase::RewriteHeader() {
  if (SeekAllToRecord(msgLoc) != 0) return;
  std::string to = IsRcvd() ? std::string(kReceivedToName) : header.ToName;
  uint16_t number = header.Number;
  if (IsDeleted()) {
    to = std::string(kDeletedToName);
    number = kDeletedNumber;
  }
  uint8_t header_bytes[MsgHeader::kEncodedLength];
  header.EncodeTo(header_bytes);
  uint8_t to_bytes[MsgToIndex::kEncodedLength];
  MsgToIndex{to}.EncodeTo(to_bytes);
  uint8_t index_bytes[MsgIndex::kEncodedLength];
  MsgIndex{number, header.Board}.EncodeTo(index_bytes);
  if (msgbase::WriteBlockRetry(headerFile, header_bytes, 1) &&
      msgbase::WriteBlockRetry(toIndexFile, to_bytes, 1)) {
    msgbase::WriteBlockRetry(indexFile, index_bytes, 1);
  }
}

uint16_t HudsonMessageBase::DeleteMsg() {
  if (!isOpen) return platform::kDosBadHandle;
  const bool wasLocked = isLocked;
  if (!LockBase()) return kLockFailed;
  const MsgInfo before = info;
  // The three records as they are, to put back if the change fails half way.
  uint8_t old_header[MsgHeader::kEncodedLength];
  uint8_t old_to[MsgToIndex::kEncodedLength];
  uint8_t old_index[MsgIndex::kEncodedLength];
  uint16_t result = SeekAllToRecord(msgLoc);
  size_t got_h = 0, got_t = 0, got_i = 0;
  if (result == 0 && !(msgbase::ReadBlockRetry(headerFile, old_header, 1, &got_h) &&
                       msgbase::ReadBlockRetry(toIndexFile, old_to, 1, &got_t) &&
                       msgbase::ReadBlockRetry(indexFile, old_index, 1, &got_i))) {
    result = msgbase::LastFileError(headerFile);
    if (result == 0) result = msgbase::LastFileError(toIndexFile);
    if (result == 0) result = msgbase::LastFileError(indexFile);
  }
  if (result == 0 && (got_h != 1 || got_t != 1 || got_i != 1)) result = kRecordMissing;
  bool changed = false;
  if (result == 0) {
    header = MsgHeader::DecodeFrom(old_header);
    const uint8_t b = header.Board;
    if (!header.Has(kAttrDeleted)) {
      if (info.ActiveCount > 0) --info.ActiveCount;
      if (ValidBoard(b) && info.BoardActive[b - 1] > 0) --info.BoardActive[b - 1];
    }
    SetAttribute(kAttrDeleted, true);
    uint8_t header_bytes[MsgHeader::kEncodedLength];
    header.EncodeTo(header_bytes);
    uint8_t to_bytes[MsgToIndex::kEncodedLength];
    MsgToIndex{std::string(kDeletedToName)}.EncodeTo(to_bytes);
    uint8_t index_bytes[MsgIndex::kEncodedLength];
    MsgIndex{kDeletedNumber, b}.EncodeTo(index_bytes);
    changed = true;
    result = SeekAllToRecord(msgLoc);
    if (result == 0 && !msgbase::WriteBlockRetry(headerFile, header_bytes, 1)) {
      result = msgbase::LastFileError(headerFile);
    }
    if (result == 0 && !msgbase::WriteBlockRetry(toIndexFile, to_bytes, 1)) {
      result = msgbase::LastFileError(toIndexFile);
    }
    if (result == 0 && !msgbase::WriteBlockRetry(indexFile, index_bytes, 1)) {
      result = msgbase::LastFileError(indexFile);
    }
  }
  bool countersWritten = false;
  if (result == 0 && !wasLocked) {
    countersWritten = true;
    result = StoreCounters();
  }
  if (result != 0) {
    if (changed && SeekAllToRecord(msgLoc) == 0) {
      msgbase::WriteBlockRetry(headerFile, old_header, 1);
      msgbase::WriteBlockRetry(toIndexFile, old_to, 1);
      msgbase::WriteBlockRetry(indexFile, old_index, 1);
    }
    info = before;
    if (countersWritten) StoreCounters();
  }
  if (!wasLocked && ReleaseLock() != 0 && result == 0) result = kLockFailed;
  return result;
}

void HudsonMessageBase::SetLastRead(int32_t user_number, int32_t number) {
  int32_t offset = 0;
  if (!ValidBoard(board) || !LastReadOffset(user_number, &offset)) return;
  const std::string name = directory + std::string(kLastReadFileName);
  const int32_t end = offset + static_cast<int32_t>(LastReadRecord::kEncodedLength);
  if (!msgbase::FileExists(fs_, name)) {
    // Made exclusively (another node may make it this moment: then it is there).
    platform::DosFile made;
    if (made.CreateNew(fs_, FileName(kLastReadFileName)) == 0) made.Close();
  }
  // Only this user's record is written, and of a whole one only the board's
  // word: a record another node stores meanwhile stays as it is, and one
  // beyond the end leaves a gap that reads as zero.
  const int32_t size = msgbase::FileSizeOf(fs_, name);
  if (size >= end) {
    uint8_t word[2];
    msgbase::EncodeFixed16(word, static_cast<uint16_t>(number));
    msgbase::WriteFileAt(fs_, name, word, sizeof word, offset + 2 * (board - 1));
    return;
  }
  // The file holds no whole record for him: it is written whole, from what
  // there is of it (a record cut short) and zeros.
  uint8_t bytes[LastReadRecord::kEncodedLength] = {};
  if (size > offset &&
      msgbase::ReadFileAt(fs_, name, bytes, static_cast<size_t>(size - offset), offset) != 0) {
    return;
  }
  LastReadRecord record = LastReadRecord::DecodeFrom(bytes);
  record.BoardLastRead[board - 1] = static_cast<uint16_t>(number);
  record.EncodeTo(bytes);
  msgbase::WriteFileAt(fs_, name, bytes, sizeof bytes, offset);
}

}  // namespace hudson
