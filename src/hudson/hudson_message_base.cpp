#include "hudson/hudson_message_base.h"

#include <algorithm>
#include <limits>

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
constexpr size_t kBlockSize = MsgTextBlock::kEncodedLength;

// A file the base creates gets a lower-case name, as the other programs that
// share Hudson bases on Linux look for; opening matches any case.
std::string LowerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Whole records of an open file; -1 when its size cannot be had.
int64_t WholeRecords(msgbase::FileVar& f, size_t record_size) {
  int64_t size = f.file.Size();
  return size < 0 ? -1 : size / static_cast<int64_t>(record_size);
}

bool ValidBoard(uint16_t board) { return board >= 1 && board <= kBoardCount; }

}  // namespace

HudsonMessageBase::HudsonMessageBase(platform::FileSystem& fs)
    : fs_(fs),
      infoFile(fs),
      textFile(fs),
      headerFile(fs),
      toIndexFile(fs),
      indexFile(fs),
      textBuffer(kTextBufferBlocks * kBlockSize, 0),
      indexBuffer(kIndexChunk * MsgIndex::kEncodedLength, 0) {
  toSearch.records.assign(kToIndexChunk * MsgToIndex::kEncodedLength, 0);
}

HudsonMessageBase::~HudsonMessageBase() { CloseBase(); }

std::string HudsonMessageBase::FileName(std::string_view name) const {
  return directory + LowerName(name);
}

void HudsonMessageBase::SetMsgPath(std::string_view location) {
  board = static_cast<uint16_t>(msgbase::TextToNumber(location.substr(0, 3)));
  // The directory is kept whole, however long: a cut one would name another.
  directory = std::string(location.size() > 3 ? location.substr(3) : std::string_view());
  msgbase::AddBackslash(directory);
  msgbase::AssignChecked(indexFile, FileName(kIndexFileName));
  msgbase::AssignChecked(toIndexFile, FileName(kToIndexFileName));
  msgbase::AssignChecked(headerFile, FileName(kHeaderFileName));
  msgbase::AssignChecked(textFile, FileName(kTextFileName));
  msgbase::AssignChecked(infoFile, FileName(kInfoFileName));
  isOpen = false;
  isLocked = false;
}

int HudsonMessageBase::CheckBaseFiles() {
  int result = msgbase::FileExists(fs_, FileName(kInfoFileName)) ? 0 : 1;
  for (std::string_view name : {kHeaderFileName, kTextFileName, kIndexFileName, kToIndexFileName}) {
    const bool exists = msgbase::FileExists(fs_, FileName(name));
    if ((exists && result == 1) || (!exists && result == 0)) result = 2;
  }
  if (result == 0) {
    const int64_t info_size = msgbase::FileSizeOf(fs_, FileName(kInfoFileName));
    const int64_t headers =
        msgbase::FileSizeOf(fs_, FileName(kHeaderFileName)) / MsgHeader::kEncodedLength;
    const int64_t index =
        msgbase::FileSizeOf(fs_, FileName(kIndexFileName)) / MsgIndex::kEncodedLength;
    const int64_t to_index =
        msgbase::FileSizeOf(fs_, FileName(kToIndexFileName)) / MsgToIndex::kEncodedLength;
    if (info_size != MsgInfo::kEncodedLength || index != headers || to_index != headers) result = 2;
  }
  return result;
}

void HudsonMessageBase::CloseAll() {
  msgbase::CloseFile(indexFile);
  msgbase::CloseFile(toIndexFile);
  msgbase::CloseFile(textFile);
  msgbase::CloseFile(headerFile);
  msgbase::CloseFile(infoFile);
}

bool HudsonMessageBase::CreationUnderWay() {
  // What another node's CreateBase leaves until it has written the counters:
  // the files it made so far, a leading run of the order it makes them in
  // (MSGINFO.BBS last), the others not yet there; all of them empty but
  // MSGINFO.BBS, which may hold part of the counters. Any other missing file
  // is no creation under way, and an answer at once. The files are looked at
  // from the last made to the first: one made while they are looked at
  // cannot seem to leave a gap before it.
  const std::string_view order[] = {kInfoFileName, kTextFileName, kHeaderFileName, kToIndexFileName,
                                    kIndexFileName};
  bool any = false;
  for (std::string_view name : order) {
    if (!msgbase::FileExists(fs_, FileName(name))) {
      if (any) return false;
      continue;
    }
    any = true;
    const int32_t size = msgbase::FileSizeOf(fs_, FileName(name));
    if (name == kInfoFileName ? size >= static_cast<int32_t>(MsgInfo::kEncodedLength) : size != 0) {
      return false;
    }
  }
  return any;
}

bool HudsonMessageBase::AppendUnderWay() {
  for (std::string_view name :
       {kInfoFileName, kHeaderFileName, kTextFileName, kIndexFileName, kToIndexFileName}) {
    if (!msgbase::FileExists(fs_, FileName(name))) return false;
  }
  if (msgbase::FileSizeOf(fs_, FileName(kInfoFileName)) != MsgInfo::kEncodedLength) return false;
  const int64_t headers =
      msgbase::FileSizeOf(fs_, FileName(kHeaderFileName)) / MsgHeader::kEncodedLength;
  const int64_t to_index =
      msgbase::FileSizeOf(fs_, FileName(kToIndexFileName)) / MsgToIndex::kEncodedLength;
  const int64_t index =
      msgbase::FileSizeOf(fs_, FileName(kIndexFileName)) / MsgIndex::kEncodedLength;
  return AppendShape(headers, to_index, index);
}

bool HudsonMessageBase::AppendShape(int64_t headers, int64_t to_index, int64_t index) {
  // A writer appends the header, then the addressee, then the index record:
  // it leaves at most one more header than index records, never the other
  // way round.
  return headers >= to_index && to_index >= index && headers - index <= 1;
}

int HudsonMessageBase::SettledStatus() {
  int status = CheckBaseFiles();
  // Another node creating the base this moment: wait until it is whole.
  for (int attempt = 0; attempt < msgbase::kRetryCount && status == 2 && CreationUnderWay();
       ++attempt) {
    fs_.clock().SleepMs(msgbase::kRetryPauseMs);
    status = CheckBaseFiles();
  }
  // The creation may have ended between the last check and the last look.
  if (status == 2) status = CheckBaseFiles();
  // Counts that differ only by a message being appended (or left half way by
  // a writer that was killed): the whole messages before it are the base.
  // Readers take no lock and change nothing; the next writer, under the
  // lock, cuts the rest off.
  if (status == 2 && AppendUnderWay()) status = 0;
  return status;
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
               {kTextFileName, kBlockSize, {}}};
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
                             ? p.size / static_cast<int64_t>(kBlockSize) * kBlockSize
                             : whole * static_cast<int64_t>(p.record_size);
    if (want != p.size && p.file.Truncate(want) != 0) return;
  }
}

uint16_t HudsonMessageBase::OpenBase() {
  uint16_t result = 0;
  if (!isOpen) {
    int status = SettledStatus();
    if (status == 1) {
      result = CreateBase(100, 100);
      if (result == 0) {
        status = 0;
      } else if (result == platform::kDosFileExists) {
        // Another node began creating it first.
        status = SettledStatus();
        if (status != 1) result = 0;
      }
    }
    if (status == 2) result = kInconsistentBase;
    if (status == 0 && result == 0) {
      struct Open {
        msgbase::FileVar* file;
        size_t record_size;
      } opens[] = {{&indexFile, MsgIndex::kEncodedLength},
                   {&toIndexFile, MsgToIndex::kEncodedLength},
                   {&textFile, kBlockSize},
                   {&headerFile, MsgHeader::kEncodedLength},
                   {&infoFile, MsgInfo::kEncodedLength}};
      for (const Open& o : opens) {
        o.file->access = platform::Access::kReadWrite;
        o.file->share = platform::Share::kDenyNone;
        if (!msgbase::ResetRetry(*o.file, o.record_size)) result = msgbase::LastFileError(*o.file);
      }
    }
  }
  if (result == 0 && ReadCounters() != 0) result = kCountersUnreadable;
  isOpen = result == 0;
  if (!isOpen) {
    CloseAll();
    isLocked = false;
  }
  return result;
}

uint16_t HudsonMessageBase::OpenForReading() {
  if (isOpen) return 0;
  uint16_t result = 0;
  for (msgbase::FileVar* f : {&indexFile, &toIndexFile, &textFile, &headerFile, &infoFile}) {
    f->access = platform::Access::kReadOnly;
    f->share = platform::Share::kDenyNone;
  }
  const struct Open {
    msgbase::FileVar* file;
    size_t record_size;
  } opens[] = {{&indexFile, MsgIndex::kEncodedLength},
               {&toIndexFile, MsgToIndex::kEncodedLength},
               {&textFile, kBlockSize},
               {&headerFile, MsgHeader::kEncodedLength},
               {&infoFile, MsgInfo::kEncodedLength}};
  for (const Open& o : opens) {
    if (result == 0 && !msgbase::ResetRetry(*o.file, o.record_size)) {
      result = msgbase::LastFileError(*o.file);
    }
  }
  if (result != 0) {
    CloseAll();
    return result;
  }
  if (ReadCounters() != 0) info = MsgInfo{};
  isOpen = true;
  isLocked = false;
  return 0;
}

uint16_t HudsonMessageBase::CloseBase() {
  if (!isOpen) return 0;
  uint16_t result = 0;
  if (isLocked && !UnlockBase()) result = kLockFailed;
  for (msgbase::FileVar* f : {&indexFile, &toIndexFile, &textFile, &headerFile, &infoFile}) {
    if (f->file.is_open()) {
      uint16_t rc = f->file.Close();
      if (result == 0) result = rc;
    }
  }
  isOpen = false;
  isLocked = false;
  return result;
}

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

uint16_t HudsonMessageBase::ReadCounters() {
  uint8_t record[MsgInfo::kEncodedLength];
  size_t got = 0;
  if (!msgbase::SeekRecord(infoFile, 0)) return msgbase::LastFileError(infoFile);
  if (!msgbase::ReadBlockRetry(infoFile, record, 1, &got)) return msgbase::LastFileError(infoFile);
  if (got != 1) return 100;  // a counters record cut short
  info = MsgInfo::DecodeFrom(record);
  return 0;
}

uint16_t HudsonMessageBase::StoreCounters() {
  uint8_t record[MsgInfo::kEncodedLength];
  info.EncodeTo(record);
  if (!msgbase::SeekRecord(infoFile, 0)) return msgbase::LastFileError(infoFile);
  if (!msgbase::WriteBlockRetry(infoFile, record, 1)) return msgbase::LastFileError(infoFile);
  return infoFile.file.Commit();
}

uint16_t HudsonMessageBase::ReleaseLock() {
  uint16_t rc = msgbase::UnlockRegion(infoFile, kBaseLockStart, kBaseLockLength);
  if (rc != 0 && infoFile.file.is_open()) {
    // The lock belongs to the open file: closing it gives the lock back.
    infoFile.file.Close();
    msgbase::ResetRetry(infoFile, MsgInfo::kEncodedLength);
  }
  isLocked = false;
  return rc;
}

bool HudsonMessageBase::LockBase() {
  if (isLocked) return true;
  if (msgbase::LockRangeRetry(infoFile, kBaseLockStart, kBaseLockLength) != 0) return false;
  // Under the lock the counters in memory are the current ones.
  if (ReadCounters() != 0) {
    ReleaseLock();
    return false;
  }
  isLocked = true;
  return true;
}

bool HudsonMessageBase::UnlockBase() {
  if (!isLocked) return true;
  const bool stored = StoreCounters() == 0;
  const bool unlocked = ReleaseLock() == 0;
  return stored && unlocked;
}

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

uint8_t* HudsonMessageBase::Block(size_t block) { return &textBuffer[(block - 1) * kBlockSize]; }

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
              {&textFile, kBlockSize},
              {&headerFile, MsgHeader::kEncodedLength}};
  for (const End& e : ends) {
    // After the last whole record: a record left half written is overwritten.
    int64_t records = WholeRecords(*e.file, e.record_size);
    if (records < 0) return e.file->file.is_open() ? 31 : platform::kDosBadHandle;
    if (!msgbase::SeekRecord(*e.file, records)) return msgbase::LastFileError(*e.file);
  }
  return 0;
}

uint16_t HudsonMessageBase::SeekAllToRecord(uint16_t record) {
  for (msgbase::FileVar* f : {&indexFile, &toIndexFile, &headerFile}) {
    if (!msgbase::SeekRecord(*f, record)) return msgbase::LastFileError(*f);
  }
  return 0;
}

uint16_t HudsonMessageBase::AppendRecords(AppendUndo* undo) {
  // What a writer ended half way left goes first.
  MendUnfinishedAppend();
  uint16_t result = SeekAllToEnd();
  if (result != 0) return result;
  const int64_t blocks = WholeRecords(textFile, kBlockSize);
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
  undo->text = blocks * static_cast<int64_t>(kBlockSize);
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
  uint16_t result = entries < 0 ? static_cast<uint16_t>(31) : static_cast<uint16_t>(0);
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

void HudsonMessageBase::MoveOn() {
  if (textBlock == 0) textBlock = 1;
  if (textPos == 0) textPos = 1;
  while (textBlock <= header.BlockCount && textBlock <= kTextBufferBlocks &&
         Block(textBlock)[0] < textPos) {
    ++textBlock;
    textPos = 1;
  }
}

bool HudsonMessageBase::Inside() const {
  return textBlock >= 1 && textBlock <= header.BlockCount && textBlock <= kTextBufferBlocks;
}

char HudsonMessageBase::GetChar() {
  while (!atEnd) {
    MoveOn();
    if (!Inside()) {
      atEnd = true;
      break;
    }
    const uint8_t c = Block(textBlock)[textPos];
    ++textPos;
    // Other programs close a text with a NUL: it is never given out.
    if (c != 0) return static_cast<char>(c);
  }
  return 0;
}

bool HudsonMessageBase::EndOfText() { return atEnd; }

// LF is no line end in a Hudson text: CR ends lines, LF and 0x8D are skipped.
std::string HudsonMessageBase::GetString(int width) {
  return WrapString(width, /*lone_lf_ends_line=*/false);
}

std::string HudsonMessageBase::GetFrom() { return header.FromName; }
std::string HudsonMessageBase::GetTo() { return header.ToName; }
std::string HudsonMessageBase::GetSubj() { return header.Subject; }
uint16_t HudsonMessageBase::GetCost() { return header.Cost; }
std::string HudsonMessageBase::GetDate() { return header.Date; }
std::string HudsonMessageBase::GetTime() { return header.Time; }
int32_t HudsonMessageBase::GetReplyTo() { return header.ReplyTo; }
int32_t HudsonMessageBase::GetNextReply() { return header.NextReply; }
int32_t HudsonMessageBase::GetMsgNum() { return header.Number; }

msgbase::NetAddress HudsonMessageBase::GetOrig() {
  return {header.OrigZone, header.OrigNet, header.OrigNode, origPoint};
}

msgbase::NetAddress HudsonMessageBase::GetDest() {
  return {header.DestZone, header.DestNet, header.DestNode, destPoint};
}

bool HudsonMessageBase::IsLocal() { return header.Has(kAttrLocal); }
bool HudsonMessageBase::IsCrash() { return header.Has(kNetCrash); }
bool HudsonMessageBase::IsKillSent() { return header.Has(kNetKillSent); }
bool HudsonMessageBase::IsSent() { return header.Has(kNetSent); }
bool HudsonMessageBase::IsFAttach() { return header.Has(kNetFileAttached); }
bool HudsonMessageBase::IsReqRct() { return header.Has(kNetReturnReceiptRequest); }
bool HudsonMessageBase::IsReqAud() { return header.Has(kNetAuditRequest); }
bool HudsonMessageBase::IsRetRct() { return header.Has(kNetIsReturnReceipt); }
bool HudsonMessageBase::IsFileReq() { return header.Has(kNetFileRequest); }
bool HudsonMessageBase::IsRcvd() { return header.Has(kAttrReceived); }
bool HudsonMessageBase::IsPriv() { return header.Has(kAttrPrivate); }
bool HudsonMessageBase::IsDeleted() { return header.Has(kAttrDeleted); }
bool HudsonMessageBase::IsExportPending() { return exportPending; }

int32_t HudsonMessageBase::GetMsgLoc() { return msgLoc; }
void HudsonMessageBase::SetMsgLoc(int32_t location) { msgLoc = static_cast<uint16_t>(location); }

void HudsonMessageBase::ReadHeader() {
  origPoint = 0;
  destPoint = 0;
  headerLoaded = false;
  if (SeekAllToRecord(msgLoc) != 0) return;
  uint8_t record[MsgHeader::kEncodedLength];
  size_t got = 0;
  // A record still being appended (cut short) is not there yet.
  if (msgbase::ReadBlockRetry(headerFile, record, 1, &got) && got == 1) {
    header = MsgHeader::DecodeFrom(record);
    headerLoaded = true;
  }
}

bool HudsonMessageBase::HeaderLoaded() { return headerLoaded; }

void HudsonMessageBase::StartText() {
  RestartLines();
  const size_t n = std::min<size_t>(header.BlockCount, kTextBufferBlocks);
  size_t got = 0;
  if (n > 0 && msgbase::SeekRecord(textFile, header.StartBlock)) {
    if (!msgbase::ReadBlockRetry(textFile, textBuffer.data(), n, &got)) got = 0;
  }
  // Blocks beyond the end of MSGTXT.BBS hold nothing.
  for (size_t b = got + 1; b <= n; ++b) Block(b)[0] = 0;
  textBlock = 1;
  textPos = 1;
  atEnd = false;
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

void HudsonMessageBase::ReadIndexChunk(size_t count) {
  indexCount = 0;
  size_t got = 0;
  if (msgbase::SeekRecord(indexFile, static_cast<int64_t>(indexBase)) &&
      msgbase::ReadBlockRetry(indexFile, indexBuffer.data(), std::min(count, kIndexChunk), &got)) {
    indexCount = got;
  }
}

bool HudsonMessageBase::Qualifies(size_t position) const {
  if (position < 1 || position > indexCount) return false;
  const MsgIndex r = MsgIndex::DecodeFrom(&indexBuffer[(position - 1) * MsgIndex::kEncodedLength]);
  return !r.IsDeleted() && r.Board == board;
}

size_t HudsonMessageBase::WalkStart(uint16_t above) {
  // Message numbers grow with the record number, deleted messages aside: the
  // messages numbered `above` or below come first, those numbered higher
  // after them. No message before record lo is numbered above `above`, and
  // the walk need not start beyond record hi; a chunk between them is read to
  // move one of them, until they are at most a chunk apart.
  const int64_t records = WholeRecords(indexFile, MsgIndex::kEncodedLength);
  if (above == 0 || records <= static_cast<int64_t>(kIndexChunk)) return 0;
  size_t lo = 0;
  size_t hi = static_cast<size_t>(records);
  while (hi - lo > kIndexChunk) {
    const size_t mid = lo + (hi - lo) / 2;
    indexBase = mid;
    ReadIndexChunk(std::min(kIndexChunk, hi - mid));
    bool message_seen = false;
    size_t first_above = indexCount;
    for (size_t k = 0; k < indexCount; ++k) {
      const MsgIndex r = MsgIndex::DecodeFrom(&indexBuffer[k * MsgIndex::kEncodedLength]);
      if (r.IsDeleted()) continue;
      message_seen = true;
      if (r.Number > above) {
        first_above = k;
        break;
      }
    }
    if (!message_seen) {
      hi = mid;  // only deleted messages (or none read): the walk starts before them
    } else if (first_above < indexCount) {
      hi = mid + first_above;
    } else {
      lo = mid + indexCount;
    }
  }
  return lo;
}

void HudsonMessageBase::SeekFirst(int32_t number) {
  indexBase = 0;
  indexCount = 0;
  indexPos = 0;
  seekFailed = false;
  if (number > 0xFFFF) {
    // Above every number a message can have.
    seekFailed = true;
    msgLoc = 0;
    return;
  }
  // Numbers start at 1: anything below asks for the first message.
  currentNumber = static_cast<uint16_t>(number <= 0 ? 0 : number - 1);
  // The walk finds the first message of the board numbered above
  // currentNumber; the records before WalkStart hold none, so it starts
  // there: the cost of a seek does not grow with the base.
  const size_t probed = WalkStart(currentNumber);
  indexBase = probed;
  ReadIndexChunk(kIndexChunk);
  indexPos = 0;
  SeekNext();
  if (seekFailed && probed > 0) {
    // Numbers that do not grow with the record order (a base another
    // program renumbered) can put the message before the probed start: the
    // whole index is walked.
    indexBase = 0;
    ReadIndexChunk(kIndexChunk);
    indexPos = 0;
    seekFailed = false;
    SeekNext();
  }
}

void HudsonMessageBase::SeekNext() {
  for (;;) {
    ++indexPos;
    if (indexPos > static_cast<int64_t>(indexCount)) {
      indexBase += indexCount;
      ReadIndexChunk(kIndexChunk);
      indexPos = 1;
    }
    if (indexCount == 0) {
      seekFailed = true;
      break;
    }
    const size_t at = static_cast<size_t>(indexPos);
    if (Qualifies(at)) {
      const uint16_t n =
          MsgIndex::DecodeFrom(&indexBuffer[(at - 1) * MsgIndex::kEncodedLength]).Number;
      if (n > currentNumber) {
        currentNumber = n;
        break;
      }
    }
  }
  msgLoc = static_cast<uint16_t>(static_cast<int64_t>(indexBase) + indexPos - 1);
}

void HudsonMessageBase::SeekPrior() {
  seekFailed = false;
  for (;;) {
    --indexPos;
    if (indexPos < 1) {
      if (indexBase == 0) seekFailed = true;
      const size_t k = std::min(indexBase, kIndexChunk);
      indexBase -= k;
      ReadIndexChunk(k);
      indexPos = static_cast<int64_t>(indexCount);
    }
    if (seekFailed) break;
    if (indexPos >= 1 && Qualifies(static_cast<size_t>(indexPos))) {
      const size_t at = static_cast<size_t>(indexPos);
      const uint16_t n =
          MsgIndex::DecodeFrom(&indexBuffer[(at - 1) * MsgIndex::kEncodedLength]).Number;
      if (n < currentNumber) {
        currentNumber = n;
        break;
      }
    }
  }
  msgLoc = static_cast<uint16_t>(static_cast<int64_t>(indexBase) + indexPos - 1);
}

bool HudsonMessageBase::SeekFound() { return !seekFailed; }

void HudsonMessageBase::SeekFirstTo(std::string_view name1, std::string_view name2) {
  toSearch.count = 0;
  toSearch.base = 0;
  toSearch.position = 1;
  toSearch.found = false;
  auto key = [](std::string_view name) {
    return msgbase::UpperText(msgbase::StripBoth(name, ' ')).substr(0, 35);
  };
  toSearch.name1 = key(name1);
  toSearch.name2 = key(name2);
  SeekNextTo();
}

void HudsonMessageBase::SeekNextTo() {
  ++toSearch.position;
  toSearch.found = false;
  for (;;) {
    if (toSearch.position > toSearch.count) {
      toSearch.base += toSearch.count;
      toSearch.position = 1;
      size_t got = 0;
      if (!msgbase::SeekRecord(toIndexFile, static_cast<int64_t>(toSearch.base)) ||
          !msgbase::ReadBlockRetry(toIndexFile, toSearch.records.data(), kToIndexChunk, &got)) {
        got = 0;
      }
      toSearch.count = got;
    }
    if (toSearch.count == 0) return;
    const std::string to = msgbase::UpperText(
        MsgToIndex::DecodeFrom(
            &toSearch.records[(toSearch.position - 1) * MsgToIndex::kEncodedLength])
            .ToName);
    // An empty name is no name to look for.
    if ((!toSearch.name1.empty() && to == toSearch.name1) ||
        (!toSearch.name2.empty() && to == toSearch.name2)) {
      msgLoc = static_cast<uint16_t>(toSearch.base + toSearch.position - 1);
      ReadHeader();
      if (!IsRcvd()) {
        toSearch.found = true;
        return;
      }
    }
    ++toSearch.position;
  }
}

bool HudsonMessageBase::SeekToFound() { return toSearch.found; }

int32_t HudsonMessageBase::GetHighMsgNum() { return info.HighestNumber; }

void HudsonMessageBase::SetMailType(int kind) { mailType = kind; }

uint16_t HudsonMessageBase::GetBoard() { return header.Board; }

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
  if (result == 0 && (got_h != 1 || got_t != 1 || got_i != 1)) result = 100;  // no such record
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

void HudsonMessageBase::SetExportPending(bool on) { exportPending = on; }

int32_t HudsonMessageBase::CountMsgs() {
  uint8_t record[MsgInfo::kEncodedLength] = {};
  if (msgbase::ReadFileStart(fs_, directory + std::string(kInfoFileMixedName), record,
                             sizeof record) != 0) {
    return 0;
  }
  return MsgInfo::DecodeFrom(record).ActiveCount;
}

namespace {

// Offset of a user's LastRead.Bbs record; false when it lies beyond what a
// file offset holds.
bool LastReadOffset(int32_t user_number, int32_t* offset) {
  if (user_number < 0) return false;
  const int64_t at = static_cast<int64_t>(user_number) * LastReadRecord::kEncodedLength;
  if (at + static_cast<int64_t>(LastReadRecord::kEncodedLength) >
      std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *offset = static_cast<int32_t>(at);
  return true;
}

}  // namespace

int32_t HudsonMessageBase::GetLastRead(int32_t user_number) {
  if (!ValidBoard(board)) return 0;
  LastReadRecord record;
  ReadLastReadRecord(user_number, &record);
  return record.BoardLastRead[board - 1];
}

void HudsonMessageBase::SetLastRead(int32_t user_number, int32_t number) {
  int32_t offset = 0;
  if (!ValidBoard(board) || !LastReadOffset(user_number, &offset)) return;
  const std::string name = directory + std::string(kLastReadFileName);
  const int32_t end = offset + static_cast<int32_t>(LastReadRecord::kEncodedLength);
  if (!msgbase::FileExists(fs_, name)) {
    // Made exclusively (another node may make it this moment: then it is there).
    platform::DosFile made;
    if (made.CreateNew(fs_, directory + LowerName(kLastReadFileName)) == 0) made.Close();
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

int32_t HudsonMessageBase::GetTextPos() {
  return static_cast<int32_t>((static_cast<uint32_t>(textBlock) << 16) | textPos);
}

void HudsonMessageBase::SetTextPos(int32_t position) {
  const uint32_t value = static_cast<uint32_t>(position);
  textBlock = static_cast<uint16_t>(value >> 16);
  textPos = static_cast<uint16_t>(value & 0xFFFF);
}

uint16_t HudsonMessageBase::IndexRecordCount() {
  if (directory.empty()) return 0;
  int64_t records = indexFile.file.is_open()
                        ? WholeRecords(indexFile, MsgIndex::kEncodedLength)
                        : msgbase::FileSizeOf(fs_, indexFile.name) / MsgIndex::kEncodedLength;
  if (records < 0) return 0;
  return static_cast<uint16_t>(std::min<int64_t>(records, 0xFFFF));
}

uint16_t HudsonMessageBase::GetActiveCount() { return info.ActiveCount; }

uint16_t HudsonMessageBase::GetLowMsgNum() { return info.LowestNumber; }

void HudsonMessageBase::ReadLastReadRecord(int32_t user_number, LastReadRecord* record) {
  *record = LastReadRecord{};
  int32_t offset = 0;
  if (!LastReadOffset(user_number, &offset)) return;
  const std::string name = directory + std::string(kLastReadFileName);
  if (msgbase::FileSizeOf(fs_, name) <
      offset + static_cast<int32_t>(LastReadRecord::kEncodedLength))
    return;
  uint8_t bytes[LastReadRecord::kEncodedLength] = {};
  if (msgbase::ReadFileAt(fs_, name, bytes, sizeof bytes, offset) == 0) {
    *record = LastReadRecord::DecodeFrom(bytes);
  }
}

void HudsonMessageBase::GetBoardHighNums(std::array<uint16_t, kBoardCount>* highs) {
  highs->fill(0);
  msgbase::FileVar f(fs_);
  f.access = platform::Access::kReadOnly;
  f.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(f, directory + std::string(kIndexFileMixedName));
  if (!msgbase::ResetRetry(f, MsgIndex::kEncodedLength)) return;
  std::vector<uint8_t> chunk(kIndexChunk * MsgIndex::kEncodedLength);
  for (;;) {
    size_t got = 0;
    if (!msgbase::ReadBlockRetry(f, chunk.data(), kIndexChunk, &got) || got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const MsgIndex r = MsgIndex::DecodeFrom(&chunk[i * MsgIndex::kEncodedLength]);
      if (r.IsDeleted() || !ValidBoard(r.Board)) continue;
      uint16_t& high = (*highs)[r.Board - 1];
      high = std::max(high, r.Number);
    }
    if (got < kIndexChunk) break;
  }
  msgbase::CloseFile(f);
}

}  // namespace hudson
