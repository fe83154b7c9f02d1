// HudsonMessageBase: opening and closing the base, reading (seeks, headers,
// texts, the addressee search, counters and last-read pointers) and the base
// lock. The writing side is hudson_writing.cpp.
#include "hudson/hudson_message_base.h"

#include <algorithm>
#include <limits>

#include "msgbase/coding.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/text.h"

namespace hudson {

namespace {

constexpr size_t kBlockSize = MsgTextBlock::kEncodedLength;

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

// A lock still held is given back here, and the counters it protected are stored.
HudsonMessageBase::~HudsonMessageBase() { CloseBase(); }

// A file the base creates gets a lower-case name, as the other programs that
// share Hudson bases on Linux look for; opening matches any case.
std::string HudsonMessageBase::FileName(std::string_view name) const {
  return directory + platform::LowerAsciiText(name);
}

int64_t HudsonMessageBase::WholeRecords(msgbase::FileVar& f, size_t record_size) {
  int64_t size = f.file.Size();
  return size < 0 ? -1 : size / static_cast<int64_t>(record_size);
}

bool HudsonMessageBase::ValidBoard(uint16_t board) { return board >= 1 && board <= kBoardCount; }

void HudsonMessageBase::SetMsgPath(std::string_view location) {
  // The first three characters are the board number and the rest the directory, so "012" before a
  // path selects board 12. The length test below keeps substr from throwing on a shorter location.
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
  // The answer is 0 for a complete base, 1 for none at all and 2 for anything between. The
  // counters file sets the first guess and each other file must agree with it; once 2, it stays 2.
  int result = msgbase::FileExists(fs_, FileName(kInfoFileName)) ? 0 : 1;
  for (std::string_view name : {kHeaderFileName, kTextFileName, kIndexFileName, kToIndexFileName}) {
    const bool exists = msgbase::FileExists(fs_, FileName(name));
    if ((exists && result == 1) || (!exists && result == 0)) result = 2;
  }
  // Sizes are compared only when all five files exist. The text file is left out because its block
  // count has no fixed relation to the number of messages.
  if (result == 0) {
    const int64_t info_size = msgbase::FileSizeOf(fs_, FileName(kInfoFileName));
    const int64_t headers =
        msgbase::FileSizeOf(fs_, FileName(kHeaderFileName)) / MsgHeader::kEncodedLength;
    const int64_t index =
        msgbase::FileSizeOf(fs_, FileName(kIndexFileName)) / MsgIndex::kEncodedLength;
    const int64_t to_index =
        msgbase::FileSizeOf(fs_, FileName(kToIndexFileName)) / MsgToIndex::kEncodedLength;
    // Division drops a partial record, so a file that ends in one still matches here if its whole
    // records do.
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

// Returns 0 with the five files open and the counters loaded, or an error code with everything
// closed again. Called on an open base, it skips the checks and only reads the counters afresh.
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
        // The loop goes on after a failure and keeps the last error; the files that did open are
        // closed by CloseAll at the end.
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
  // Before the files are closed, because UnlockBase writes the counters and gives back the lock
  // through infoFile.
  if (isLocked && !UnlockBase()) result = kLockFailed;
  for (msgbase::FileVar* f : {&indexFile, &toIndexFile, &textFile, &headerFile, &infoFile}) {
    if (f->file.is_open()) {
      uint16_t rc = f->file.Close();
      // Keeps the first error but still closes the remaining files.
      if (result == 0) result = rc;
    }
  }
  isOpen = false;
  isLocked = false;
  return result;
}

uint16_t HudsonMessageBase::ReadCounters() {
  uint8_t record[MsgInfo::kEncodedLength];
  size_t got = 0;
  if (!msgbase::SeekRecord(infoFile, 0)) return msgbase::LastFileError(infoFile);
  if (!msgbase::ReadBlockRetry(infoFile, record, 1, &got)) return msgbase::LastFileError(infoFile);
  if (got != 1) return kRecordMissing;  // a counters record cut short
  info = MsgInfo::DecodeFrom(record);
  return 0;
}

// Writes the whole record from memory, all boards included. Call it only under the lock and after
// ReadCounters, or the changes of another writer are overwritten with old values. The commit at
// the end pushes the record out to disk.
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
    // Opened again so that the base stays usable after the forced close; the unlock error is still
    // returned.
    msgbase::ResetRetry(infoFile, MsgInfo::kEncodedLength);
  }
  isLocked = false;
  return rc;
}

bool HudsonMessageBase::LockBase() {
  // Nested calls are harmless: a caller that already holds the lock keeps its counters in memory,
  // which may include changes not yet stored.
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
  // Stored while the lock is still held, so the next writer reads these counters. The lock is
  // released even if storing failed, so that others are not shut out.
  const bool stored = StoreCounters() == 0;
  const bool unlocked = ReleaseLock() == 0;
  return stored && unlocked;
}

// Block numbers start at 1: block 1 begins at byte 0 of the buffer and block 2 at byte 256. Byte 0
// of a block is its length and text bytes 1 to 255 follow, so textPos can be used directly as the
// index.
uint8_t* HudsonMessageBase::Block(size_t block) { return &textBuffer[(block - 1) * kBlockSize]; }

uint16_t HudsonMessageBase::SeekAllToRecord(uint16_t record) {
  for (msgbase::FileVar* f : {&indexFile, &toIndexFile, &headerFile}) {
    if (!msgbase::SeekRecord(*f, record)) return msgbase::LastFileError(*f);
  }
  return 0;
}

void HudsonMessageBase::MoveOn() {
  if (textBlock == 0) textBlock = 1;
  if (textPos == 0) textPos = 1;
  // Moves past blocks whose used bytes are exhausted, empty ones included. With block lengths 3, 0
  // and 5 and textPos at 4, it goes on to block 3, position 1. The bounds are tested first, so
  // Block is not called for a block beyond the buffer.
  while (textBlock <= header.BlockCount && textBlock <= kTextBufferBlocks &&
         Block(textBlock)[0] < textPos) {
    ++textBlock;
    textPos = 1;
  }
}

bool HudsonMessageBase::Inside() const {
  return textBlock >= 1 && textBlock <= header.BlockCount && textBlock <= kTextBufferBlocks;
}

// Gives the next text character, or 0 once the text has run out. atEnd is set by the call that
// finds nothing more, not by the one that returns the last character.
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
  // A longer message is read only as far as the buffer reaches; MoveOn and Inside stop at the same
  // limit.
  const size_t n = std::min<size_t>(header.BlockCount, kTextBufferBlocks);
  size_t got = 0;
  if (n > 0 && msgbase::SeekRecord(textFile, header.StartBlock)) {
    if (!msgbase::ReadBlockRetry(textFile, textBuffer.data(), n, &got)) got = 0;
  }
  // Blocks beyond the end of MSGTXT.BBS hold nothing.
  for (size_t b = got + 1; b <= n; ++b) Block(b)[0] = 0;
  textBlock = 1;
  // While reading, textPos is the next byte to give out, so it starts at 1, where writing starts
  // at 0.
  textPos = 1;
  atEnd = false;
}

// Loads index records from indexBase on, at most one chunk. indexCount is cleared first, so after
// a failed seek or read no old records are taken for the new ones.
void HudsonMessageBase::ReadIndexChunk(size_t count) {
  indexCount = 0;
  size_t got = 0;
  if (msgbase::SeekRecord(indexFile, static_cast<int64_t>(indexBase)) &&
      msgbase::ReadBlockRetry(indexFile, indexBuffer.data(), std::min(count, kIndexChunk), &got)) {
    indexCount = got;
  }
}

// The position counts from 1 within the loaded chunk. The number alone decides deletion and the
// board must be the one chosen in SetMsgPath, as all boards share the index.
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
    // indexCount stands for "none found" until a higher number turns up.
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
      // Example: in a chunk read at record 1000, a higher number first seen at k = 7 gives hi =
      // 1007. If 100 records are read and none is higher, lo becomes 1100. Either way the range
      // shrinks, so the loop ends.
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

// Goes forward from the current place to the next message of the board with a number above
// currentNumber, loading further chunks as needed. It relies on SeekFirst having set the start.
// Deleted messages and those of other boards are passed over.
void HudsonMessageBase::SeekNext() {
  for (;;) {
    ++indexPos;
    if (indexPos > static_cast<int64_t>(indexCount)) {
      indexBase += indexCount;
      ReadIndexChunk(kIndexChunk);
      indexPos = 1;
    }
    // A chunk without records is the end of the index, or a failed read; both end the search.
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
  // indexPos counts from 1 while record numbers count from 0, hence the 1 taken off: base 100 and
  // position 3 are record 102.
  msgLoc = static_cast<uint16_t>(static_cast<int64_t>(indexBase) + indexPos - 1);
}

// The mirror of SeekNext: goes back to the nearest earlier message of the board with a number
// below currentNumber. It clears an earlier failure first, so one can turn back after running off
// the end.
void HudsonMessageBase::SeekPrior() {
  seekFailed = false;
  for (;;) {
    --indexPos;
    if (indexPos < 1) {
      if (indexBase == 0) seekFailed = true;
      // Near the start fewer records than a chunk lie ahead of indexBase. With 50 left and a
      // larger chunk, just records 0 to 49 are read, so none already passed is seen again.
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
  // With no records loaded, the first step in SeekNextTo puts the position past the count and so
  // makes it read the first chunk.
  toSearch.position = 1;
  toSearch.found = false;
  auto key = [](std::string_view name) {
    // Upper case and without outer blanks, so spelling differences of that kind do not matter. The
    // cut to 35 matches the addressee field, as a longer key could never equal a stored name.
    return msgbase::UpperText(msgbase::StripBoth(name, ' ')).substr(0, 35);
  };
  toSearch.name1 = key(name1);
  toSearch.name2 = key(name2);
  SeekNextTo();
}

// Goes on from the last hit to the next unreceived message for either name, on whatever board it
// lies. The small addressee records are compared first and a header is read only for a match,
// which leaves that message in header when it is found.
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

uint16_t HudsonMessageBase::GetBoard() { return header.Board; }

int32_t HudsonMessageBase::CountMsgs() {
  uint8_t record[MsgInfo::kEncodedLength] = {};
  // Reads the count from the file itself, so it works without an open base and does not use info.
  // A file that cannot be read counts as 0 messages.
  if (msgbase::ReadFileStart(fs_, directory + std::string(kInfoFileMixedName), record,
                             sizeof record) != 0) {
    return 0;
  }
  return MsgInfo::DecodeFrom(record).ActiveCount;
}

bool HudsonMessageBase::LastReadOffset(int32_t user_number, int32_t* offset) {
  if (user_number < 0) return false;
  const int64_t at = static_cast<int64_t>(user_number) * LastReadRecord::kEncodedLength;
  if (at + static_cast<int64_t>(LastReadRecord::kEncodedLength) >
      std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *offset = static_cast<int32_t>(at);
  return true;
}

int32_t HudsonMessageBase::GetLastRead(int32_t user_number) {
  if (!ValidBoard(board)) return 0;
  LastReadRecord record;
  ReadLastReadRecord(user_number, &record);
  return record.BoardLastRead[board - 1];
}

int32_t HudsonMessageBase::GetTextPos() {
  // Packs block and position into one number, the block in the upper 16 bits: block 2, position 10
  // gives 2 * 65536 + 10 = 131082. SetTextPos takes it apart the same way.
  return static_cast<int32_t>((static_cast<uint32_t>(textBlock) << 16) | textPos);
}

void HudsonMessageBase::SetTextPos(int32_t position) {
  const uint32_t value = static_cast<uint32_t>(position);
  // No check is made here; WriteChar and Inside test the block before the buffer is used. The
  // position belongs to the text now loaded and means nothing for another message.
  textBlock = static_cast<uint16_t>(value >> 16);
  textPos = static_cast<uint16_t>(value & 0xFFFF);
}

uint16_t HudsonMessageBase::IndexRecordCount() {
  if (directory.empty()) return 0;
  int64_t records = indexFile.file.is_open()
                        ? WholeRecords(indexFile, MsgIndex::kEncodedLength)
                        : msgbase::FileSizeOf(fs_, indexFile.name) / MsgIndex::kEncodedLength;
  if (records < 0) return 0;
  // Held at 65535, so that a larger count does not wrap round to a small one in the 16-bit result.
  return static_cast<uint16_t>(std::min<int64_t>(records, 0xFFFF));
}

uint16_t HudsonMessageBase::GetActiveCount() { return info.ActiveCount; }

uint16_t HudsonMessageBase::GetLowMsgNum() { return info.LowestNumber; }

void HudsonMessageBase::ReadLastReadRecord(int32_t user_number, LastReadRecord* record) {
  *record = LastReadRecord{};
  int32_t offset = 0;
  if (!LastReadOffset(user_number, &offset)) return;
  const std::string name = directory + std::string(kLastReadFileName);
  // The whole record must be there; a user beyond the end of the file, or one with a partial
  // record, gets the zeros set at the start.
  if (msgbase::FileSizeOf(fs_, name) <
      offset + static_cast<int32_t>(LastReadRecord::kEncodedLength))
    return;
  uint8_t bytes[LastReadRecord::kEncodedLength] = {};
  if (msgbase::ReadFileAt(fs_, name, bytes, sizeof bytes, offset) == 0) {
    *record = LastReadRecord::DecodeFrom(bytes);
  }
}

void HudsonMessageBase::GetBoardHighNums(std::array<uint16_t, kBoardCount>* highs) {
  // Cleared before anything can fail, so boards without messages, and all boards if the index
  // cannot be opened, read as 0.
  highs->fill(0);
  msgbase::FileVar f(fs_);
  f.access = platform::Access::kReadOnly;
  f.share = platform::Share::kDenyNone;
  msgbase::AssignChecked(f, directory + std::string(kIndexFileMixedName));
  if (!msgbase::ResetRetry(f, MsgIndex::kEncodedLength)) return;
  // A buffer of its own, so that indexBuffer and the place of a running seek are not disturbed.
  std::vector<uint8_t> chunk(kIndexChunk * MsgIndex::kEncodedLength);
  for (;;) {
    size_t got = 0;
    if (!msgbase::ReadBlockRetry(f, chunk.data(), kIndexChunk, &got) || got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const MsgIndex r = MsgIndex::DecodeFrom(&chunk[i * MsgIndex::kEncodedLength]);
      if (r.IsDeleted() || !ValidBoard(r.Board)) continue;
      uint16_t& high = (*highs)[r.Board - 1];
      // One pass over the index serves all boards. Taking the maximum makes the result independent
      // of the order of the records.
      high = std::max(high, r.Number);
    }
    // A chunk that is not full was the last one, which saves a further read at the end of the
    // file.
    if (got < kIndexChunk) break;
  }
  msgbase::CloseFile(f);
}

}  // namespace hudson
