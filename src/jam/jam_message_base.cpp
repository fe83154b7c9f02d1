// JamMessageBase: paths, opening, the work area, seeking and reading. The
// writing side (the lock, appending, last-read records) is in jam_writing.cpp.
#include "jam/jam_message_base.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "jam/jam_text.h"
#include "msgbase/coding.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/text.h"

namespace jam {

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;
constexpr int64_t kRecordsPerBlock =
    static_cast<int64_t>(kBlockBytes / IndexRecord::kEncodedLength);
// Bytes read for a header met out of order (a search, SetMsgLoc): most
// headers and their subfields fit.
constexpr size_t kHeaderProbe = 4096;

// A name or subject as the header gives it: up to a closing NUL (some tools
// write one), at most the format's 100 characters.
std::string NameOfData(std::string_view data) {
  const size_t nul = data.find('\0');
  if (nul != std::string_view::npos) data = data.substr(0, nul);
  return std::string(data.substr(0, kMaxNameLength));
}

// The first subfield of an id; nullptr when there is none.
const Subfield* FirstOf(const std::vector<Subfield>& subfields, uint16_t id) {
  for (const Subfield& s : subfields) {
    if (s.LoID == id) return &s;
  }
  return nullptr;
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// The two digits of a date or time field ("07" of "07-26-89"); 0 when missing.
int FieldAt(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  return msgbase::TextToNumber(text.substr(at, 2));
}

}  // namespace

JamMessageBase::JamMessageBase(platform::FileSystem& fs)
    : fs_(fs),
      hdrFile_(fs),
      idxFile_(fs),
      txtFile_(fs),
      lockFile_(fs),
      indexBlock_(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes)),
      window_(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes)),
      textWindow_(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes)) {}

JamMessageBase::~JamMessageBase() { CloseBase(); }

std::string JamMessageBase::FileName(std::string_view extension) const {
  return location_ + std::string(extension);
}

void JamMessageBase::ResetState() {
  blockValid_ = false;
  blockCount_ = 0;
  windowLength_ = 0;
  position_ = -1;
  currentNumber_ = 0;
  currentEntry_ = IndexRecord{};
  searchFound_ = false;
  ClearWorkArea();
}

void JamMessageBase::SetMsgPath(std::string_view location) {
  CloseBase();
  // DOS ignores blanks at the end of a name; here they would end up inside
  // the file name, before the extension.
  while (!location.empty() && location.back() == ' ') location.remove_suffix(1);
  location_ = std::string(location);
  ResetState();
}

uint16_t JamMessageBase::OpenBase() {
  if (isOpen_) return 0;
  if (location_.empty()) return platform::kDosPathNotFound;
  struct Open {
    msgbase::FileVar* file;
    std::string_view extension;
  } opens[] = {
      {&hdrFile_, kHeaderExtension}, {&idxFile_, kIndexExtension}, {&txtFile_, kTextExtension}};
  uint16_t result = 0;
  for (const Open& o : opens) {
    o.file->access = platform::Access::kReadOnly;
    o.file->share = platform::Share::kDenyNone;
    msgbase::AssignChecked(*o.file, FileName(o.extension));
    if (!msgbase::ResetRetry(*o.file, 1)) {
      result = msgbase::LastFileError(*o.file);
      break;
    }
  }
  ResetState();
  if (result == 0) result = RefreshBase();
  if (result != 0) {
    for (const Open& o : opens) msgbase::CloseFile(*o.file);
    return result;
  }
  isOpen_ = true;
  baseJustRead_ = true;
  return 0;
}

uint16_t JamMessageBase::RefreshBase() {
  uint8_t bytes[BaseHeader::kEncodedLength];
  size_t got = 0;
  if (!msgbase::SeekRecord(hdrFile_, 0) ||
      !msgbase::ReadBlockRetry(hdrFile_, bytes, sizeof bytes, &got)) {
    return msgbase::LastFileError(hdrFile_);
  }
  if (got != sizeof bytes || !HasSignature(bytes)) return kNotAJamBase;
  base_ = BaseHeader::DecodeFrom(bytes);
  return 0;
}

uint16_t JamMessageBase::CloseBase() {
  if (isLocked_) ReleaseLock();
  uint16_t result = 0;
  for (msgbase::FileVar* f : {&hdrFile_, &idxFile_, &txtFile_}) {
    if (!f->file.is_open()) continue;
    const uint16_t rc = f->file.Close();
    if (result == 0) result = rc;
  }
  isOpen_ = false;
  return result;
}

// --- the work area

void JamMessageBase::ClearWorkArea() {
  header_ = MsgHeader{};
  from_.clear();
  to_.clear();
  subject_.clear();
  orig_ = msgbase::NetAddress{};
  dest_ = msgbase::NetAddress{};
  origSet_ = destSet_ = false;
  deleted_ = false;
  exportPending_ = false;
  auditRequest_ = returnReceipt_ = false;
  before_.clear();
  after_.clear();
  bodyLength_ = 0;
  tail_.clear();
  textWindowLength_ = 0;
  textPos_ = 0;
  atEnd_ = false;
  writing_ = false;
  written_.clear();
}

void JamMessageBase::SetDest(const msgbase::NetAddress& address) {
  dest_ = address;
  destSet_ = true;
}

void JamMessageBase::SetOrig(const msgbase::NetAddress& address) {
  orig_ = address;
  origSet_ = true;
}

void JamMessageBase::SetFrom(std::string_view name) {
  from_ = std::string(name.substr(0, kMaxNameLength));
}
void JamMessageBase::SetTo(std::string_view name) {
  to_ = std::string(name.substr(0, kMaxNameLength));
}
void JamMessageBase::SetSubj(std::string_view subject) {
  subject_ = std::string(subject.substr(0, kMaxNameLength));
}
void JamMessageBase::SetCost(uint16_t cost) { header_.Cost = cost; }
void JamMessageBase::SetReplyTo(int32_t number) {
  header_.ReplyTo = static_cast<uint32_t>(std::max(number, 0));
}
void JamMessageBase::SetNextReply(int32_t number) {
  header_.ReplyNext = static_cast<uint32_t>(std::max(number, 0));
}

void JamMessageBase::SetDate(std::string_view date) {
  const int year = FieldAt(date, 6);
  writtenAt_.month = FieldAt(date, 0);
  writtenAt_.day = FieldAt(date, 3);
  writtenAt_.year = year < 80 ? 2000 + year : 1900 + year;
  header_.DateWritten = JamStamp(writtenAt_);
}

void JamMessageBase::SetTime(std::string_view time) {
  writtenAt_.hour = FieldAt(time, 0);
  writtenAt_.minute = FieldAt(time, 3);
  writtenAt_.second = FieldAt(time, 6);
  header_.DateWritten = JamStamp(writtenAt_);
}

void JamMessageBase::SetAttribute(uint32_t bit, bool on) {
  header_.Attribute = on ? header_.Attribute | bit : header_.Attribute & ~bit;
}

void JamMessageBase::SetLocal(bool on) { SetAttribute(kAttrLocal, on); }
void JamMessageBase::SetRcvd(bool on) { SetAttribute(kAttrRead, on); }
void JamMessageBase::SetPriv(bool on) { SetAttribute(kAttrPrivate, on); }
void JamMessageBase::SetCrash(bool on) { SetAttribute(kAttrCrash, on); }
void JamMessageBase::SetKillSent(bool on) { SetAttribute(kAttrKillSent, on); }
void JamMessageBase::SetSent(bool on) { SetAttribute(kAttrSent, on); }
void JamMessageBase::SetFAttach(bool on) { SetAttribute(kAttrFileAttach, on); }
void JamMessageBase::SetReqRct(bool on) { SetAttribute(kAttrReceiptRequest, on); }
void JamMessageBase::SetReqAud(bool on) { auditRequest_ = on; }
void JamMessageBase::SetRetRct(bool on) { returnReceipt_ = on; }
void JamMessageBase::SetFileReq(bool on) { SetAttribute(kAttrFileRequest, on); }

void JamMessageBase::WriteText(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void JamMessageBase::WriteChar(char c) {
  if (written_.size() < kMaxWrittenText) written_.push_back(c);
}

void JamMessageBase::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(static_cast<char>(kCR));
}

std::string JamMessageBase::GetFrom() { return from_; }
std::string JamMessageBase::GetTo() { return to_; }
std::string JamMessageBase::GetSubj() { return subject_; }
uint16_t JamMessageBase::GetCost() { return static_cast<uint16_t>(header_.Cost); }

std::string JamMessageBase::GetDate() {
  const platform::LocalTime t = StampTime(header_.DateWritten);
  return platform::TwoDigits(t.month) + "-" + platform::TwoDigits(t.day) + "-" +
         platform::LastTwoDigits(t.year);
}

std::string JamMessageBase::GetTime() {
  const platform::LocalTime t = StampTime(header_.DateWritten);
  return platform::TwoDigits(t.hour) + ":" + platform::TwoDigits(t.minute);
}

msgbase::HeaderTexts JamMessageBase::GetHeaderTexts() {
  static constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const platform::LocalTime t = StampTime(header_.DateWritten);
  const std::string_view month = t.month >= 1 && t.month <= 12 ? kMonthNames[t.month - 1] : "???";
  // As a *.MSG of the message holds it: "26 Jul 89  19:36:05".
  const std::string written = platform::TwoDigits(t.day) + " " + std::string(month) + " " +
                              platform::LastTwoDigits(t.year) + "  " + platform::TwoDigits(t.hour) +
                              ":" + platform::TwoDigits(t.minute) + ":" +
                              platform::TwoDigits(t.second);
  return msgbase::HeaderTexts{from_, to_, subject_, written};
}

int32_t JamMessageBase::GetReplyTo() { return ClampToInt32(header_.ReplyTo); }
int32_t JamMessageBase::GetNextReply() { return ClampToInt32(header_.ReplyNext); }
int32_t JamMessageBase::GetMsgNum() { return currentNumber_; }
msgbase::NetAddress JamMessageBase::GetOrig() { return orig_; }
msgbase::NetAddress JamMessageBase::GetDest() { return dest_; }

bool JamMessageBase::IsLocal() { return header_.Has(kAttrLocal); }
bool JamMessageBase::IsCrash() { return header_.Has(kAttrCrash); }
bool JamMessageBase::IsKillSent() { return header_.Has(kAttrKillSent); }
bool JamMessageBase::IsSent() { return header_.Has(kAttrSent); }
bool JamMessageBase::IsFAttach() { return header_.Has(kAttrFileAttach); }
bool JamMessageBase::IsReqRct() { return header_.Has(kAttrReceiptRequest); }
bool JamMessageBase::IsReqAud() { return auditRequest_; }
bool JamMessageBase::IsRetRct() { return returnReceipt_; }
bool JamMessageBase::IsFileReq() { return header_.Has(kAttrFileRequest); }
bool JamMessageBase::IsRcvd() { return header_.Has(kAttrRead); }
bool JamMessageBase::IsPriv() { return header_.Has(kAttrPrivate); }
bool JamMessageBase::IsDeleted() { return deleted_ || header_.Has(kAttrDeleted); }
bool JamMessageBase::IsExportPending() { return exportPending_; }
void JamMessageBase::SetExportPending(bool on) { exportPending_ = on; }

void JamMessageBase::SetMailType(int kind) { mailType_ = kind; }
uint16_t JamMessageBase::GetBoard() { return 0; }
void JamMessageBase::SetUserName(std::string_view full_name) { userName_ = std::string(full_name); }
void JamMessageBase::SetDefaultZone(uint16_t zone) { defaultZone_ = zone; }

void JamMessageBase::StartNewMessage() {
  ClearWorkArea();
  writing_ = true;
  writtenAt_ = fs_.clock().Now();
  header_.DateWritten = JamStamp(writtenAt_);
}

// --- the index and the header window

int64_t JamMessageBase::IndexRecords() {
  const int64_t size = idxFile_.file.Size();
  return size < 0 ? 0 : size / static_cast<int64_t>(IndexRecord::kEncodedLength);
}

bool JamMessageBase::IndexAt(int64_t position, IndexRecord* record) {
  if (position < 0 || !isOpen_) return false;
  const int64_t first = position / kRecordsPerBlock * kRecordsPerBlock;
  const bool held = blockValid_ && blockFirst_ == first &&
                    position < blockFirst_ + static_cast<int64_t>(blockCount_);
  if (!held) {
    // Read afresh: another block, or the last one, which may have grown.
    blockValid_ = false;
    blockFirst_ = first;
    blockCount_ = 0;
    size_t got = 0;
    if (!msgbase::SeekRecord(idxFile_, first * static_cast<int64_t>(IndexRecord::kEncodedLength)) ||
        !msgbase::ReadBlockRetry(idxFile_, indexBlock_.get(), kBlockBytes, &got)) {
      return false;
    }
    blockCount_ = got / IndexRecord::kEncodedLength;
    blockValid_ = true;
    if (position >= blockFirst_ + static_cast<int64_t>(blockCount_)) return false;
  }
  *record = IndexRecord::DecodeFrom(
      &indexBlock_[static_cast<size_t>(position - first) * IndexRecord::kEncodedLength]);
  return true;
}

bool JamMessageBase::InWindow(int64_t offset, int64_t length) const {
  return offset >= windowStart_ &&
         offset + length <= windowStart_ + static_cast<int64_t>(windowLength_);
}

void JamMessageBase::FillWindow(int64_t offset, size_t size) {
  windowStart_ = offset;
  windowLength_ = 0;
  size_t got = 0;
  if (msgbase::SeekRecord(hdrFile_, offset) &&
      msgbase::ReadBlockRetry(hdrFile_, window_.get(), std::min(size, kBlockBytes), &got)) {
    windowLength_ = got;
  }
}

bool JamMessageBase::LoadHeader(uint32_t offset, size_t read_size, LoadedHeader* out) {
  // A header inside the base header is none.
  if (offset == kNoValue || offset < BaseHeader::kEncodedLength || !isOpen_) return false;
  const int64_t at = offset;
  const int64_t fixed = MsgHeader::kEncodedLength;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!InWindow(at, fixed)) FillWindow(at, read_size);
    if (!InWindow(at, fixed)) return false;  // past the end of the .jhr
    const uint8_t* p = &window_[static_cast<size_t>(at - windowStart_)];
    if (!HasSignature(p)) return false;
    const MsgHeader h = MsgHeader::DecodeFrom(p);
    const int64_t whole = fixed + h.SubfieldLen;
    const int64_t held = std::min<int64_t>(whole, static_cast<int64_t>(kBlockBytes));
    if (!InWindow(at, held)) {
      // The window ends inside the subfields: once more, from the header on.
      if (attempt == 0) {
        FillWindow(at, std::max(read_size, static_cast<size_t>(held)));
        continue;
      }
      return false;  // its subfields run past the end of the .jhr
    }
    // A header larger than the window: what lies beyond it must be there.
    if (whole > held && hdrFile_.file.Size() < at + whole) return false;
    out->fixed = h;
    out->subfields = p + fixed;
    out->subfield_size = static_cast<size_t>(held - fixed);
    return true;
  }
  return false;
}

int32_t JamMessageBase::NumberAt(int64_t position) const {
  const int64_t number = static_cast<int64_t>(base_.BaseMsgNum) + position;
  return number >= 1 && number <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(number)
                                                                      : 0;
}

namespace {

// The data of the first subfield of an id among those DecodeSubfields takes
// (in place, nothing copied); empty when there is none.
std::string_view FirstDataOf(const uint8_t* bytes, size_t size, uint16_t id) {
  size_t at = 0;
  while (size - at >= Subfield::kHeaderLength) {
    const uint32_t length = msgbase::DecodeFixed32(bytes + at + 4);
    if (length > size - at - Subfield::kHeaderLength) break;
    if (msgbase::DecodeFixed16(bytes + at) == id) {
      return {reinterpret_cast<const char*>(bytes + at + Subfield::kHeaderLength), length};
    }
    at += Subfield::kHeaderLength + length;
  }
  return {};
}

// NameOfData without the copy.
std::string_view NameViewOf(std::string_view data) {
  const size_t nul = data.find('\0');
  if (nul != std::string_view::npos) data = data.substr(0, nul);
  return data.substr(0, kMaxNameLength);
}

}  // namespace

bool JamMessageBase::IsWanted(const Wanted& wanted, const LoadedHeader& h) const {
  if (wanted.skip_received && h.fixed.Has(kAttrRead)) return false;
  if (wanted.names.empty()) return true;
  const std::string_view to = NameViewOf(FirstDataOf(h.subfields, h.subfield_size, kReceiverName));
  for (const std::string& name : wanted.names) {
    if (wanted.match == msgbase::NameMatch::kExact ? to == name
                                                   : platform::SameAsciiFolded(to, name))
      return true;
  }
  return false;
}

namespace {

constexpr size_t kRecordSize = IndexRecord::kEncodedLength;

// Four 32-bit words, compared lane by lane in one instruction where the
// machine has vector registers (GCC's and Clang's vector types).
typedef uint32_t CrcLanes __attribute__((vector_size(16)));

// The word whose bytes in memory are those of `crc` as an index record holds
// it (little-endian): compared with a record's first four bytes taken as they
// lie, it is equal exactly when the record's UserCRC is `crc`, whatever the
// machine's byte order.
uint32_t StoredWordOf(uint32_t crc) {
  uint8_t bytes[4];
  msgbase::EncodeFixed32(bytes, crc);
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first record in [p, stop) whose UserCRC is one of the N CRCs; stop
// when none is. Eight records at a time: their UserCRCs gathered into two
// vectors (the HdrOffsets between them left out) and compared with each CRC,
// one branch for the eight; the records after the last eight one by one.
template <size_t N>
const uint8_t* FindCrc(const uint8_t* p, const uint8_t* stop, const uint32_t* crcs) {
  CrcLanes wanted[N];
  for (size_t n = 0; n < N; ++n) {
    const uint32_t word = StoredWordOf(crcs[n]);
    wanted[n] = CrcLanes{word, word, word, word};
  }
  constexpr ptrdiff_t kStride = 8 * kRecordSize;
  while (stop - p >= kStride) {
    CrcLanes words[4];  // records 0-1, 2-3, 4-5, 6-7: UserCRC, HdrOffset, ...
    std::memcpy(words, p, sizeof words);
    const CrcLanes low = __builtin_shufflevector(words[0], words[1], 0, 2, 4, 6);
    const CrcLanes high = __builtin_shufflevector(words[2], words[3], 0, 2, 4, 6);
    CrcLanes hits = (low == wanted[0]) | (high == wanted[0]);
    for (size_t n = 1; n < N; ++n) hits |= (low == wanted[n]) | (high == wanted[n]);
    uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;  // one of these eight
    p += kStride;
  }
  for (; p < stop; p += kRecordSize) {
    const uint32_t crc = msgbase::DecodeFixed32(p);
    for (size_t n = 0; n < N; ++n) {
      if (crc == crcs[n]) return p;
    }
  }
  return stop;
}

}  // namespace

bool JamMessageBase::SkipToCrc(int64_t* position, const std::vector<uint32_t>& crcs) {
  // The scans look for one to three names (one CRC each, duplicates gone).
  std::vector<uint32_t> unique;
  for (uint32_t crc : crcs) {
    if (std::find(unique.begin(), unique.end(), crc) == unique.end()) unique.push_back(crc);
  }
  for (;;) {
    IndexRecord first;
    if (!IndexAt(*position, &first)) return false;  // loads the block that holds it
    const uint8_t* const start = indexBlock_.get();
    const uint8_t* const from = start + static_cast<size_t>(*position - blockFirst_) * kRecordSize;
    const uint8_t* const stop = start + blockCount_ * kRecordSize;
    const uint8_t* found = stop;
    switch (unique.size()) {
      case 1:
        found = FindCrc<1>(from, stop, unique.data());
        break;
      case 2:
        found = FindCrc<2>(from, stop, unique.data());
        break;
      case 3:
        found = FindCrc<3>(from, stop, unique.data());
        break;
      default:
        for (found = from; found < stop; found += kRecordSize) {
          const uint32_t crc = msgbase::DecodeFixed32(found);
          if (std::find(unique.begin(), unique.end(), crc) != unique.end()) break;
        }
        break;
    }
    *position = blockFirst_ + (found - start) / static_cast<ptrdiff_t>(kRecordSize);
    if (found != stop) return true;
  }
}

bool JamMessageBase::Walk(int64_t position, int step, const Wanted& wanted, size_t read_size) {
  baseJustRead_ = false;
  int64_t i = position;
  if (step < 0) i = std::min(i, IndexRecords() - 1);
  for (; i >= 0; i += step) {
    // Looking for names, the records are compared by CRC first, in the block.
    if (step > 0 && !wanted.crcs.empty() && !SkipToCrc(&i, wanted.crcs)) break;
    IndexRecord entry;
    if (!IndexAt(i, &entry)) {
      if (step > 0) break;  // the end of the index
      continue;
    }
    const int32_t number = NumberAt(i);
    if (number == 0) {
      if (step > 0 && i > 0) break;  // beyond the largest number
      continue;
    }
    if (entry.IsDeleted()) continue;
    if (!wanted.crcs.empty() &&
        std::find(wanted.crcs.begin(), wanted.crcs.end(), entry.UserCRC) == wanted.crcs.end()) {
      continue;
    }
    LoadedHeader h;
    // No header there (yet): another writer half way, or a broken record.
    if (!LoadHeader(entry.HdrOffset, read_size, &h)) continue;
    if (h.fixed.Has(kAttrDeleted) || !IsWanted(wanted, h)) continue;
    position_ = i;
    currentNumber_ = number;
    currentEntry_ = entry;
    return true;
  }
  position_ = step > 0 ? i : -1;
  currentNumber_ = 0;
  currentEntry_ = IndexRecord{};
  return false;
}

void JamMessageBase::TakeHeader(const LoadedHeader& h) {
  ClearWorkArea();
  header_ = h.fixed;
  const std::vector<Subfield> subfields = DecodeSubfields(h.subfields, h.subfield_size);
  if (const Subfield* s = FirstOf(subfields, kOrigAddress)) {
    orig_ = ParseAddress(LineOfData(s->Data), defaultZone_);
  }
  if (const Subfield* s = FirstOf(subfields, kDestAddress)) {
    dest_ = ParseAddress(LineOfData(s->Data), defaultZone_);
  }
  if (const Subfield* s = FirstOf(subfields, kSenderName)) from_ = NameOfData(s->Data);
  if (const Subfield* s = FirstOf(subfields, kReceiverName)) to_ = NameOfData(s->Data);
  if (const Subfield* s = FirstOf(subfields, kSubjectText)) subject_ = NameOfData(s->Data);
  ControlLines lines = ControlLinesOf(subfields);
  before_ = std::move(lines.before);
  after_ = std::move(lines.after);
  exportPending_ = header_.Has(kAttrLocal) && !header_.Has(kAttrSent) &&
                   header_.Has(kAttrTypeEcho | kAttrTypeNet);
}

// --- seeking

int32_t JamMessageBase::GetMsgLoc() { return currentNumber_; }

void JamMessageBase::SetMsgLoc(int32_t location) {
  currentNumber_ = location;
  currentEntry_ = IndexRecord{};
  position_ = static_cast<int64_t>(location) - static_cast<int64_t>(base_.BaseMsgNum);
  windowLength_ = 0;  // the header is read afresh
  if (location > 0 && NumberAt(position_) == location) IndexAt(position_, &currentEntry_);
}

void JamMessageBase::ReadHeader() {
  ClearWorkArea();
  RestartLines();
  if (currentNumber_ == 0) return;
  LoadedHeader h;
  // A deleted message, or one that is gone, shows nothing of itself.
  if (currentEntry_.IsDeleted() || !LoadHeader(currentEntry_.HdrOffset, kHeaderProbe, &h) ||
      h.fixed.Has(kAttrDeleted)) {
    deleted_ = true;
    return;
  }
  TakeHeader(h);
}

void JamMessageBase::SeekFirst(int32_t number) {
  RefreshBase();
  blockValid_ = false;
  windowLength_ = 0;
  const int64_t start = std::max<int64_t>(0, static_cast<int64_t>(number) - base_.BaseMsgNum);
  Walk(start, 1, Wanted{}, kBlockBytes);
}

void JamMessageBase::SeekNext() {
  Walk(currentNumber_ != 0 ? position_ + 1 : std::max<int64_t>(position_, 0), 1, Wanted{},
       kBlockBytes);
}

void JamMessageBase::SeekPrior() { Walk(position_ - 1, -1, Wanted{}, kBlockBytes); }

bool JamMessageBase::SeekFound() { return currentNumber_ != 0; }

void JamMessageBase::SeekFirstTo(std::string_view name1, std::string_view name2) {
  searchNames_ = {std::string(name1), std::string(name2)};
  RefreshBase();
  blockValid_ = false;
  position_ = -1;
  currentNumber_ = 0;
  SeekNextTo();
}

void JamMessageBase::SeekNextTo() {
  Wanted wanted;
  wanted.skip_received = true;
  for (const std::string& name : searchNames_) {
    if (name.empty()) continue;
    wanted.names.push_back(name);
    wanted.crcs.push_back(JamCrc(name));
  }
  windowLength_ = 0;
  searchFound_ = false;
  if (wanted.names.empty()) {
    currentNumber_ = 0;
    return;
  }
  const int64_t from = currentNumber_ != 0 ? position_ + 1 : std::max<int64_t>(position_, 0);
  searchFound_ = Walk(from, 1, wanted, kHeaderProbe);
  if (searchFound_) ReadHeader();
}

bool JamMessageBase::SeekToFound() { return searchFound_; }

int32_t JamMessageBase::SeekToAny(int32_t from, const std::vector<std::string>& names,
                                  msgbase::NameMatch match) {
  // A scan asks again and again for the same names: their CRCs are kept.
  if (names != anyNames_ || match != anyWanted_.match) {
    anyNames_ = names;
    anyWanted_ = Wanted{};
    anyWanted_.match = match;
    for (const std::string& name : names) {
      if (name.empty()) continue;  // an empty name is no name to look for
      anyWanted_.names.push_back(name);
      anyWanted_.crcs.push_back(JamCrc(name));
    }
  }
  const Wanted& wanted = anyWanted_;
  if (wanted.names.empty()) return 0;  // nothing to look for: nothing moves
  windowLength_ = 0;                   // headers read afresh: another program may have changed one
  const int64_t start = std::max<int64_t>(0, static_cast<int64_t>(from) - base_.BaseMsgNum);
  if (!Walk(start, 1, wanted, kHeaderProbe)) return 0;
  ReadHeader();
  return currentNumber_;
}

bool JamMessageBase::HeaderLoaded() { return currentNumber_ != 0 && !deleted_; }

msgbase::AreaNumbers JamMessageBase::ScanNumbers() {
  msgbase::AreaNumbers numbers;
  if (!isOpen_) return numbers;
  // The count and the numbers from one base header: the one OpenBase has
  // just read, else read again as SeekFirst does.
  if (!baseJustRead_) RefreshBase();
  blockValid_ = false;
  windowLength_ = 0;
  // Only the first message's header is wanted here: no block of headers.
  Walk(0, 1, Wanted{}, kHeaderProbe);
  numbers.count = ClampToInt32(base_.ActiveMsgs);
  if (SeekFound()) {
    numbers.low = currentNumber_;
    numbers.high = GetHighMsgNum();
  }
  return numbers;
}

int32_t JamMessageBase::GetHighMsgNum() {
  if (!isOpen_) return 0;
  // Records at the end that another writer has not finished are no numbers
  // yet; a look at the last few is enough. They come from the index block
  // when it holds them, else from one small read that leaves the block (the
  // one a walk goes on with) as it is.
  constexpr int64_t kLooked = 8;
  int64_t last = IndexRecords() - 1;
  const int64_t first = std::max<int64_t>(0, last - (kLooked - 1));
  uint8_t tail[kLooked * IndexRecord::kEncodedLength];
  int64_t held = 0;  // records from `first` on in `tail`
  if (last >= 0) {
    const size_t bytes = static_cast<size_t>(last - first + 1) * IndexRecord::kEncodedLength;
    if (blockValid_ && first >= blockFirst_ &&
        last < blockFirst_ + static_cast<int64_t>(blockCount_)) {
      std::memcpy(
          tail,
          &indexBlock_[static_cast<size_t>(first - blockFirst_) * IndexRecord::kEncodedLength],
          bytes);
      held = last - first + 1;
    } else {
      size_t got = 0;
      if (msgbase::SeekRecord(idxFile_,
                              first * static_cast<int64_t>(IndexRecord::kEncodedLength)) &&
          msgbase::ReadBlockRetry(idxFile_, tail, bytes, &got)) {
        held = static_cast<int64_t>(got / IndexRecord::kEncodedLength);
      }
    }
  }
  for (; last >= first; --last) {
    if (last - first >= held) continue;  // not read
    const IndexRecord entry = IndexRecord::DecodeFrom(
        &tail[static_cast<size_t>(last - first) * IndexRecord::kEncodedLength]);
    LoadedHeader h;
    if (entry.IsDeleted() || LoadHeader(entry.HdrOffset, kHeaderProbe, &h)) break;
  }
  return ClampToInt32(static_cast<int64_t>(base_.BaseMsgNum) + last);
}

int32_t JamMessageBase::CountMsgs() {
  uint8_t bytes[BaseHeader::kEncodedLength] = {};
  if (msgbase::ReadFileStart(fs_, FileName(kHeaderExtension), bytes, sizeof bytes) != 0 ||
      !HasSignature(bytes)) {
    return 0;
  }
  return ClampToInt32(BaseHeader::DecodeFrom(bytes).ActiveMsgs);
}

// --- the text

bool JamMessageBase::BodyByte(int64_t at, uint8_t* out) {
  if (at < textWindowStart_ || at >= textWindowStart_ + static_cast<int64_t>(textWindowLength_)) {
    textWindowStart_ = at;
    textWindowLength_ = 0;
    const size_t want =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlockBytes), bodyLength_ - at));
    size_t got = 0;
    if (want == 0 || !msgbase::SeekRecord(txtFile_, static_cast<int64_t>(header_.TxtOffset) + at) ||
        !msgbase::ReadBlockRetry(txtFile_, textWindow_.get(), want, &got) || got == 0) {
      return false;
    }
    textWindowLength_ = got;
  }
  *out = textWindow_[static_cast<size_t>(at - textWindowStart_)];
  return true;
}

void JamMessageBase::StartText() {
  RestartLines();
  textPos_ = 0;
  atEnd_ = false;
  textWindowStart_ = 0;
  textWindowLength_ = 0;
  bodyLength_ = 0;
  tail_.clear();
  if (writing_ || deleted_ || currentNumber_ == 0 || !isOpen_) return;
  // A text that does not lie within the .jdt (another writer half way, or a
  // damaged header) is an empty one.
  const int64_t size = txtFile_.file.Size();
  const int64_t end = static_cast<int64_t>(header_.TxtOffset) + header_.TxtLen;
  if (size >= 0 && end <= size) bodyLength_ = std::min<int64_t>(header_.TxtLen, kMaxReadText);
  if (after_.empty()) return;
  uint8_t last = kCR;
  if (bodyLength_ > 0 && BodyByte(bodyLength_ - 1, &last) && last != kCR && last != kLF) {
    tail_ = "\r";  // the text's last line ends before the SEEN-BY lines
  }
  tail_ += after_;
}

char JamMessageBase::GetChar() {
  while (!atEnd_) {
    const int64_t before = static_cast<int64_t>(before_.size());
    if (textPos_ < before) return before_[static_cast<size_t>(textPos_++)];
    const int64_t in_body = textPos_ - before;
    if (in_body < bodyLength_) {
      uint8_t c = 0;
      if (!BodyByte(in_body, &c)) {
        bodyLength_ = in_body;  // what cannot be read ends the text
        continue;
      }
      ++textPos_;
      if (c != 0) return static_cast<char>(c);
      continue;  // a NUL is never given out
    }
    const int64_t in_tail = in_body - bodyLength_;
    if (in_tail < static_cast<int64_t>(tail_.size())) {
      ++textPos_;
      return tail_[static_cast<size_t>(in_tail)];
    }
    atEnd_ = true;
  }
  return 0;
}

bool JamMessageBase::EndOfText() { return atEnd_; }

std::string JamMessageBase::GetString(int width) { return WrapString(width); }

int32_t JamMessageBase::GetTextPos() {
  return ClampToInt32(writing_ ? static_cast<int64_t>(written_.size()) : textPos_);
}

void JamMessageBase::SetTextPos(int32_t position) {
  if (writing_) {
    if (position >= 0 && static_cast<size_t>(position) < written_.size()) {
      written_.resize(static_cast<size_t>(position));
    }
    return;
  }
  textPos_ = std::max(position, 0);
}

std::string MissingBaseNote(platform::FileSystem& fs, const std::string& path,
                            const std::string& drive) {
  std::vector<std::string> lacking;
  for (std::string_view extension : {kHeaderExtension, kTextExtension, kIndexExtension}) {
    if (!fs.FileExists(path + std::string(extension))) {
      lacking.push_back(msgbase::UpperText(extension));
    }
  }
  if (lacking.empty()) return {};
  if (lacking.size() == 3) return "JAM base not found: " + path + drive;
  std::string names = lacking[0];
  if (lacking.size() == 2) names += " and " + lacking[1];
  return "JAM base incomplete, without its " + names + ": " + path;
}

}  // namespace jam
