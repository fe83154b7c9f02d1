// The Squish base object: opening, reading, seeking, the fast search and the
// setters of a new message. The changes of the base are in squish_writer.cpp.
#include "squish/squish_message_base.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "msgbase/coding.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/text.h"

namespace squish {

namespace {

constexpr char kCtrlA = 1;
constexpr char kCR = 13;
constexpr size_t kFrameAndXmsg = FrameHeader::kEncodedLength + Xmsg::kEncodedLength;
// Records at the end of the index read on their own for the last message.
constexpr size_t kTailRecords = 16;

// A UMSGID as a message number of this program; 0 for one beyond its range.
int32_t NumberOf(uint32_t umsgid) {
  return umsgid > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(umsgid);
}

}  // namespace

SquishMessageBase::SquishMessageBase(platform::FileSystem& fs)
    : fs_(fs), data_(fs), index_(fs), dataReader_(kDataBlock) {}

SquishMessageBase::~SquishMessageBase() { CloseBase(); }

std::string SquishMessageBase::FileName(std::string_view extension) const {
  return location_ + std::string(extension);
}

void SquishMessageBase::SetMsgPath(std::string_view location) {
  CloseBase();
  location_ = std::string(location);
  msgbase::AssignChecked(data_, FileName(kDataExtension));
  msgbase::AssignChecked(index_, FileName(kIndexExtension));
}

uint16_t SquishMessageBase::OpenBase() {
  if (isOpen_) return 0;
  for (msgbase::FileVar* f : {&data_, &index_}) {
    f->access = platform::Access::kReadOnly;
    f->share = platform::Share::kDenyNone;
    if (!msgbase::ResetRetry(*f, 1)) {
      const uint16_t rc = msgbase::LastFileError(*f);
      CloseBase();
      const bool missing = rc == platform::kDosFileNotFound || rc == platform::kDosPathNotFound;
      return missing ? kMissingBase : rc;
    }
  }
  isOpen_ = true;
  header_ = BaseHeader{};
  indexCount_ = 0;
  indexSized_ = false;
  blockCount_ = 0;
  dataReader_.Forget();
  if (const uint16_t rc = RefreshHeader(); rc != 0) {
    CloseBase();
    return rc;
  }
  ClearCurrent();
  return 0;
}

uint16_t SquishMessageBase::CloseBase() {
  msgbase::CloseFile(data_);
  msgbase::CloseFile(index_);
  isOpen_ = false;
  blockCount_ = 0;
  dataReader_.Forget();
  return 0;
}

uint16_t SquishMessageBase::RefreshHeaderOnce() {
  if (headerFresh_ && callDepth_ > 0) return 0;
  return RefreshHeader();
}

uint16_t SquishMessageBase::RefreshHeader() {
  headerFresh_ = false;
  if (!isOpen_) return platform::kDosBadHandle;
  uint8_t bytes[BaseHeader::kEncodedLength];
  if (const uint16_t rc = ReadAt(data_, 0, bytes, sizeof bytes); rc != 0) return rc;
  const BaseHeader fresh = BaseHeader::DecodeFrom(bytes);
  if (!fresh.Acceptable()) return kInconsistentBase;
  uint8_t held[BaseHeader::kEncodedLength];
  header_.EncodeTo(held);
  const bool changed = std::memcmp(held, bytes, sizeof bytes) != 0;
  if (changed) {
    // Another writer changed the base: what is held of its files may be old.
    blockCount_ = 0;
    dataReader_.Forget();
  }
  header_ = fresh;
  // The index's size matters only while it holds fewer records than the
  // header counts (another writer half way): otherwise the count is the
  // header's, and an unchanged header leaves it as it was.
  headerFresh_ = callDepth_ > 0;
  if (!changed && indexSized_ && indexCount_ == header_.NumMsg) return 0;
  indexSized_ = true;
  const int64_t size = index_.file.Size();
  const uint64_t records = size < 0 ? 0 : static_cast<uint64_t>(size) / IndexRecord::kEncodedLength;
  indexCount_ = static_cast<size_t>(std::min<uint64_t>(header_.NumMsg, records));
  return 0;
}

bool SquishMessageBase::RecordAt(size_t position, IndexRecord* record, bool ahead) {
  if (position >= indexCount_) return false;
  if (blockCount_ == 0 || position < blockFirst_ || position - blockFirst_ >= blockCount_) {
    // Before each block, the base header again: another writer's change
    // since the last block (a message deleted before the walk's place, say)
    // is seen at the latest here.
    RefreshHeaderOnce();
    if (position >= indexCount_) return false;
    size_t first = 0;
    if (ahead) {
      first = position > 0 ? position - 1 : 0;
    } else if (position + 1 > kIndexBlockRecords) {
      first = position + 1 - kIndexBlockRecords;
    }
    const size_t count = std::min(kIndexBlockRecords, indexCount_ - first);
    blockCount_ = 0;
    headerFresh_ = false;  // the next block reads the header again
    size_t got = 0;
    if (!msgbase::SeekRecord(index_, static_cast<int64_t>(first * IndexRecord::kEncodedLength)) ||
        !msgbase::ReadBlockRetry(index_, indexBlock_.Reserve(count * IndexRecord::kEncodedLength),
                                 count * IndexRecord::kEncodedLength, &got)) {
      return false;
    }
    blockFirst_ = first;
    blockCount_ = got / IndexRecord::kEncodedLength;
    if (position - blockFirst_ >= blockCount_) return false;
  }
  *record =
      IndexRecord::DecodeFrom(&indexBlock_[(position - blockFirst_) * IndexRecord::kEncodedLength]);
  return true;
}

bool SquishMessageBase::ProbeRecord(size_t position, IndexRecord* record) {
  if (position >= indexCount_) return false;
  if (blockCount_ != 0 && position >= blockFirst_ && position - blockFirst_ < blockCount_) {
    return RecordAt(position, record);
  }
  uint8_t bytes[IndexRecord::kEncodedLength];
  if (ReadAt(index_, static_cast<int64_t>(position * IndexRecord::kEncodedLength), bytes,
             sizeof bytes) != 0) {
    return false;
  }
  *record = IndexRecord::DecodeFrom(bytes);
  return true;
}

size_t SquishMessageBase::Locate(uint32_t umsgid) {
  // UMSGIDs grow down the index: a binary search by single records until
  // the rest fits one block, then within that block.
  size_t lo = 0;
  size_t hi = indexCount_;
  if (umsgid <= 1) return 0;
  // The block held bounds the search first: a search that goes on after the
  // message it found (the next one to the caller, say) finds its place
  // there without a read.
  const size_t held_end = std::min(blockFirst_ + blockCount_, indexCount_);
  if (blockCount_ != 0 && blockFirst_ < held_end) {
    auto umsgid_at = [&](size_t position) {
      return IndexRecord::DecodeFrom(
                 &indexBlock_[(position - blockFirst_) * IndexRecord::kEncodedLength])
          .Umsgid;
    };
    if (umsgid_at(blockFirst_) < umsgid) lo = blockFirst_ + 1;
    if (umsgid_at(held_end - 1) >= umsgid) hi = held_end - 1;
  }
  while (hi - lo > kIndexBlockRecords) {
    const size_t mid = lo + (hi - lo) / 2;
    IndexRecord r;
    if (!ProbeRecord(mid, &r) || r.Umsgid >= umsgid) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  // The rest fits one block: unless the block held holds all of it, the
  // record at its start is read with the block that does (a block starts
  // one record before), and the search goes on within that block.
  const bool held_whole = blockCount_ != 0 && lo >= blockFirst_ && hi <= blockFirst_ + blockCount_;
  if (lo < hi && !held_whole) blockCount_ = 0;
  IndexRecord r;
  if (lo < hi && (!RecordAt(lo, &r) || r.Umsgid >= umsgid)) return lo;
  ++lo;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (!RecordAt(mid, &r) || r.Umsgid >= umsgid) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return hi;
}

namespace {

// The frame and message header at a record's offset, read through `reader`;
// false when they are not a message of the record's UMSGID lying whole
// within the data.
bool ReadMessageFrame(BlockReader& reader, msgbase::FileVar& data, const BaseHeader& header,
                      const IndexRecord& record, FrameHeader* frame, Xmsg* xmsg) {
  const uint64_t at = record.Offset;
  if (at < BaseHeader::kEncodedLength || at + kFrameAndXmsg > header.EndFrame) return false;
  uint8_t bytes[kFrameAndXmsg];
  if (!reader.Read(data, at, bytes, sizeof bytes)) return false;
  const FrameHeader f = FrameHeader::DecodeFrom(bytes);
  if (f.Id != kFrameId || f.FrameType != kFrameMessage) return false;
  if (f.MsgLength < Xmsg::kEncodedLength || f.FrameLength < f.MsgLength) return false;
  if (at + FrameHeader::kEncodedLength + f.FrameLength > header.EndFrame) return false;
  Xmsg x = Xmsg::DecodeFrom(bytes + FrameHeader::kEncodedLength);
  if (x.Has(kAttrUidValid) && x.Umsgid != record.Umsgid) return false;
  *frame = f;
  *xmsg = std::move(x);
  return true;
}

}  // namespace

bool SquishMessageBase::LoadFrame(const IndexRecord& record) {
  loaded_ = ReadMessageFrame(dataReader_, data_, header_, record, &frame_, &xmsg_);
  return loaded_;
}

void SquishMessageBase::SetCurrent(const Entry& entry) {
  found_ = true;
  current_ = entry;
  newMessage_ = false;
}

void SquishMessageBase::ClearCurrent() {
  found_ = false;
  current_ = Entry{};
  loaded_ = false;
}

bool SquishMessageBase::FindForward(size_t position, uint32_t above,
                                    const std::vector<uint32_t>* hashes,
                                    const std::vector<std::string>* names,
                                    msgbase::NameMatch match) {
  bool refreshed = false;
  for (size_t p = position;; ++p) {
    if (p >= indexCount_) {
      // At the end once more after reading the header again: mail written
      // meanwhile is met by the walk.
      if (refreshed || RefreshHeader() != 0 || p >= indexCount_) break;
      refreshed = true;
    }
    IndexRecord r;
    if (!RecordAt(p, &r)) break;
    if (hashes != nullptr) {
      // The records of the block held whose hash is none of them are passed
      // over as they lie in the block, without a record made of each.
      const size_t candidate = NextHashInBlock(p, *hashes);
      if (candidate != p) {
        p = candidate - 1;  // the loop's step goes on from the candidate
        continue;
      }
    }
    if (r.IsBlank() || r.Umsgid <= above || NumberOf(r.Umsgid) == 0) continue;
    if (hashes != nullptr &&
        std::find(hashes->begin(), hashes->end(), r.NameHash()) == hashes->end()) {
      continue;
    }
    if (!LoadFrame(r)) continue;
    if (names != nullptr && !msgbase::NameMatches(xmsg_.To, *names, match)) continue;
    SetCurrent({p, r});
    loaded_ = true;
    return true;
  }
  ClearCurrent();
  return false;
}

namespace {

constexpr size_t kHashAt = 8;  // of an index record

// Four 32-bit words, compared lane by lane in one instruction where the
// machine has vector registers (GCC's and Clang's vector types).
typedef uint32_t HashLanes __attribute__((vector_size(16)));

// The word whose bytes in memory are those of `value` as an index record
// holds it (little-endian): taken with a record's bytes as they lie, it
// compares (and masks) them as the stored number, whatever the machine's
// byte order.
uint32_t StoredWord(uint32_t value) {
  uint8_t bytes[4];
  msgbase::EncodeFixed32(bytes, value);
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The first record in [p, stop) whose name hash (bit 31 left out) is one of
// the N hashes; `stop` when none is. Eight records at a time: their hashes
// gathered into two vectors (the offsets and UMSGIDs between them left out),
// the received bit masked off and each hash compared, one branch for the
// eight; the records after the last eight one by one.
template <size_t N>
const uint8_t* FindHash(const uint8_t* p, const uint8_t* stop, const uint32_t* hashes) {
  constexpr size_t kRecord = IndexRecord::kEncodedLength;
  const uint32_t mask_word = StoredWord(~IndexRecord::kReceivedBit);
  const HashLanes mask = {mask_word, mask_word, mask_word, mask_word};
  HashLanes wanted[N];
  for (size_t n = 0; n < N; ++n) {
    const uint32_t word = StoredWord(hashes[n]);
    wanted[n] = HashLanes{word, word, word, word};
  }
  constexpr ptrdiff_t kStride = 8 * kRecord;
  while (stop - p >= kStride) {
    // Words 0-23 of the eight records; the hashes are words 2, 5, 8, 11,
    // 14, 17, 20 and 23.
    HashLanes words[6];
    std::memcpy(words, p, sizeof words);
    const HashLanes a = __builtin_shufflevector(words[0], words[1], 2, 5, 2, 5);
    const HashLanes b = __builtin_shufflevector(words[2], words[2], 0, 3, 0, 3);
    const HashLanes c = __builtin_shufflevector(words[3], words[4], 2, 5, 2, 5);
    const HashLanes d = __builtin_shufflevector(words[5], words[5], 0, 3, 0, 3);
    const HashLanes low = __builtin_shufflevector(a, b, 0, 1, 4, 5) & mask;
    const HashLanes high = __builtin_shufflevector(c, d, 0, 1, 4, 5) & mask;
    HashLanes hits = (low == wanted[0]) | (high == wanted[0]);
    for (size_t n = 1; n < N; ++n) hits |= (low == wanted[n]) | (high == wanted[n]);
    uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    if ((halves[0] | halves[1]) != 0) break;  // one of these eight
    p += kStride;
  }
  for (; p < stop; p += kRecord) {
    const uint32_t hash = msgbase::DecodeFixed32(p + kHashAt) & ~IndexRecord::kReceivedBit;
    for (size_t n = 0; n < N; ++n) {
      if (hash == hashes[n]) return p;
    }
  }
  return stop;
}

}  // namespace

size_t SquishMessageBase::NextHashInBlock(size_t position,
                                          const std::vector<uint32_t>& hashes) const {
  const size_t end = std::min(blockFirst_ + blockCount_, indexCount_);
  if (blockCount_ == 0 || position < blockFirst_ || position >= end) return position;
  const uint8_t* start = &indexBlock_[(position - blockFirst_) * IndexRecord::kEncodedLength];
  const uint8_t* stop = start + (end - position) * IndexRecord::kEncodedLength;
  const uint32_t* h = hashes.data();
  const uint8_t* found = stop;
  switch (hashes.size()) {
    case 0:
      return end;
    case 1:
      found = FindHash<1>(start, stop, h);
      break;
    case 2:
      found = FindHash<2>(start, stop, h);
      break;
    case 3:
      found = FindHash<3>(start, stop, h);
      break;
    case 4:
      found = FindHash<4>(start, stop, h);
      break;
    default:
      // More names than a caller has: four at a time, the nearest match of
      // any group.
      for (size_t n = 0; n < hashes.size(); n += 4) {
        const size_t left = hashes.size() - n;
        const uint8_t* hit = left >= 4   ? FindHash<4>(start, found, h + n)
                             : left == 3 ? FindHash<3>(start, found, h + n)
                             : left == 2 ? FindHash<2>(start, found, h + n)
                                         : FindHash<1>(start, found, h + n);
        found = std::min(found, hit);
      }
      break;
  }
  return position + static_cast<size_t>(found - start) / IndexRecord::kEncodedLength;
}

void SquishMessageBase::SeekFirst(int32_t number) {
  Call call(*this);
  if (!isOpen_) {
    ClearCurrent();
    return;
  }
  RefreshHeaderOnce();
  const uint32_t from = number < 1 ? 1u : static_cast<uint32_t>(number);
  FindForward(Locate(from), from - 1, nullptr, nullptr);
}

void SquishMessageBase::SeekNext() {
  Call call(*this);
  if (!isOpen_) return;
  if (!found_) {
    SeekFirst(1);
    return;
  }
  const uint32_t here = current_.record.Umsgid;
  size_t next = current_.position + 1;
  // Read on first (a block read starts at the current record), then check
  // that the index still holds the current message where the walk left it:
  // another program may have deleted one before it meanwhile.
  IndexRecord r;
  RecordAt(next, &r);
  if (!RecordAt(current_.position, &r) || r.Umsgid != here) next = Locate(here + 1);
  FindForward(next, here, nullptr, nullptr);
}

void SquishMessageBase::SeekPrior() {
  Call call(*this);
  if (!isOpen_ || !found_) {
    ClearCurrent();
    return;
  }
  const uint32_t here = current_.record.Umsgid;
  size_t position = current_.position;
  IndexRecord r;
  if (!RecordAt(position, &r, false) || r.Umsgid != here) position = Locate(here);
  while (position-- > 0) {
    if (!RecordAt(position, &r, false)) break;
    if (r.IsBlank() || r.Umsgid >= here || NumberOf(r.Umsgid) == 0) continue;
    if (!LoadFrame(r)) continue;
    SetCurrent({position, r});
    loaded_ = true;
    return;
  }
  ClearCurrent();
}

bool SquishMessageBase::SeekFound() { return found_; }

int32_t SquishMessageBase::SeekToAny(int32_t from, const std::vector<std::string>& names,
                                     msgbase::NameMatch match) {
  Call call(*this);
  std::vector<uint32_t> hashes;
  for (const std::string& name : names) {
    if (!name.empty()) hashes.push_back(NameHash(name));
  }
  if (hashes.empty()) return 0;  // no name to look for: nothing is read
  if (!isOpen_) {
    ClearCurrent();
    return 0;
  }
  RefreshHeaderOnce();
  const uint32_t first = from < 1 ? 1u : static_cast<uint32_t>(from);
  if (!FindForward(Locate(first), first - 1, &hashes, &names, match)) return 0;
  return NumberOf(current_.record.Umsgid);
}

msgbase::AreaNumbers SquishMessageBase::ScanNumbers() {
  Call call(*this);
  msgbase::AreaNumbers numbers;
  if (!isOpen_) {
    numbers.code = platform::kDosPathNotFound;
    return numbers;
  }
  if (const uint16_t rc = RefreshHeaderOnce(); rc != 0) {
    numbers.code = rc;
    return numbers;
  }
  numbers.count = static_cast<int32_t>(std::min<uint32_t>(header_.NumMsg, INT32_MAX));
  SeekFirst(1);
  numbers.low = GetMsgNum();
  numbers.high = GetHighMsgNum();
  return numbers;
}

bool SquishMessageBase::HeaderLoaded() { return found_ && loaded_; }

void SquishMessageBase::SetDefaultZone(uint16_t zone) { defaultZone_ = zone; }

msgbase::HeaderTexts SquishMessageBase::GetHeaderTexts() {
  std::string date = xmsg_.FtsDateText();
  if (date.empty() && xmsg_.DateWritten.Date != 0) date = FtsDateOf(xmsg_.DateWritten);
  return msgbase::HeaderTexts{xmsg_.From, xmsg_.To, xmsg_.Subject, date};
}

void SquishMessageBase::SeekFirstTo(std::string_view name1, std::string_view name2) {
  Call call(*this);
  searchNames_ = {std::string(name1), std::string(name2)};
  searchFound_ = false;
  constexpr msgbase::NameMatch kFolded = msgbase::NameMatch::kIgnoreCase;
  for (int32_t n = SeekToAny(1, searchNames_, kFolded); n != 0;
       n = SeekToAny(n + 1, searchNames_, kFolded)) {
    if (!IsRcvd()) {
      searchFound_ = true;
      return;
    }
    if (n == INT32_MAX) break;
  }
}

void SquishMessageBase::SeekNextTo() {
  Call call(*this);
  searchFound_ = false;
  if (!found_) return;
  int32_t n = NumberOf(current_.record.Umsgid);
  while (n != 0 && n != INT32_MAX) {
    n = SeekToAny(n + 1, searchNames_, msgbase::NameMatch::kIgnoreCase);
    if (n != 0 && !IsRcvd()) {
      searchFound_ = true;
      return;
    }
  }
}

bool SquishMessageBase::SeekToFound() { return searchFound_; }

int32_t SquishMessageBase::GetHighMsgNum() {
  Call call(*this);
  if (!isOpen_) return 0;
  RefreshHeaderOnce();
  // The last record that names a whole message: one another writer has not
  // finished is no message yet. As a rule it is the last record: the last
  // few are taken from the block held or read on their own, so the block
  // held (where a scan's search begins) stays; only when none of them names
  // a message does the walk go back through the index in blocks.
  const size_t tail = std::min(kTailRecords, indexCount_);
  const size_t tail_first = indexCount_ - tail;
  uint8_t bytes[kTailRecords * IndexRecord::kEncodedLength];
  const uint8_t* records = bytes;
  size_t p = indexCount_;
  bool have_tail = tail > 0;
  if (have_tail && blockCount_ != 0 && tail_first >= blockFirst_ &&
      indexCount_ <= blockFirst_ + blockCount_) {
    records = &indexBlock_[(tail_first - blockFirst_) * IndexRecord::kEncodedLength];
  } else if (have_tail) {
    have_tail = ReadAt(index_, static_cast<int64_t>(tail_first * IndexRecord::kEncodedLength),
                       bytes, tail * IndexRecord::kEncodedLength) == 0;
  }
  if (have_tail) {
    for (; p > tail_first; --p) {
      const IndexRecord r =
          IndexRecord::DecodeFrom(&records[(p - 1 - tail_first) * IndexRecord::kEncodedLength]);
      FrameHeader frame;
      Xmsg xmsg;
      if (r.IsBlank() || NumberOf(r.Umsgid) == 0) continue;
      if (ReadMessageFrame(dataReader_, data_, header_, r, &frame, &xmsg)) {
        return NumberOf(r.Umsgid);
      }
    }
  }
  while (p-- > 0) {
    IndexRecord r;
    if (!RecordAt(p, &r, false)) break;
    FrameHeader frame;
    Xmsg xmsg;
    if (r.IsBlank() || NumberOf(r.Umsgid) == 0) continue;
    if (ReadMessageFrame(dataReader_, data_, header_, r, &frame, &xmsg)) {
      return NumberOf(r.Umsgid);
    }
  }
  return 0;
}

int32_t SquishMessageBase::CountMsgs() {
  uint8_t bytes[BaseHeader::kEncodedLength];
  if (msgbase::ReadFileStart(fs_, FileName(kDataExtension), bytes, sizeof bytes) != 0) return 0;
  const BaseHeader h = BaseHeader::DecodeFrom(bytes);
  return h.Acceptable() ? static_cast<int32_t>(h.NumMsg) : 0;
}

int32_t SquishMessageBase::GetMsgNum() { return found_ ? NumberOf(current_.record.Umsgid) : 0; }

int32_t SquishMessageBase::GetMsgLoc() { return GetMsgNum(); }

void SquishMessageBase::SetMsgLoc(int32_t location) {
  Call call(*this);
  if (!isOpen_ || location < 1) {
    ClearCurrent();
    return;
  }
  RefreshHeaderOnce();
  const uint32_t umsgid = static_cast<uint32_t>(location);
  const size_t p = Locate(umsgid);
  IndexRecord r;
  if (RecordAt(p, &r) && r.Umsgid == umsgid && LoadFrame(r)) {
    SetCurrent({p, r});
    loaded_ = true;
  } else {
    ClearCurrent();
  }
}

bool SquishMessageBase::IsDeleted() {
  Call call(*this);
  if (!isOpen_ || !found_) return true;
  RefreshHeaderOnce();
  const uint32_t umsgid = current_.record.Umsgid;
  IndexRecord r;
  FrameHeader frame;
  Xmsg xmsg;
  return !(RecordAt(Locate(umsgid), &r) && r.Umsgid == umsgid &&
           ReadMessageFrame(dataReader_, data_, header_, r, &frame, &xmsg));
}

void SquishMessageBase::ReadHeader() {
  RestartLines();
  cost_ = 0;
  // Read again (from the block held, as a rule): what a setter changed in
  // memory goes, as a stored message is loaded afresh.
  if (!found_ || !LoadFrame(current_.record)) {
    xmsg_ = Xmsg{};
    frame_ = FrameHeader{};
    loaded_ = false;
  }
  newMessage_ = false;
}

void SquishMessageBase::StartText() {
  RestartLines();
  control_.clear();
  bodyStart_ = 0;
  bodyLength_ = 0;
  textPos_ = 0;
  atEnd_ = false;
  if (!found_ || !loaded_) return;
  const uint64_t at = current_.record.Offset + kFrameAndXmsg;
  const uint32_t room = frame_.MsgLength - static_cast<uint32_t>(Xmsg::kEncodedLength);
  const uint32_t control_length = std::min(frame_.ControlLength, room);
  const size_t kept = std::min<size_t>(control_length, kControlLimit);
  std::string raw(kept, '\0');
  if (kept > 0 && !dataReader_.Read(data_, at, raw.data(), kept)) raw.clear();
  control_ = ControlLines(raw);
  bodyStart_ = at + control_length;
  bodyLength_ =
      std::min<uint32_t>(room - control_length, static_cast<uint32_t>(INT32_MAX - control_.size()));
}

int SquishMessageBase::TextByte(int64_t position) {
  if (position < 0) return -1;
  const uint64_t p = static_cast<uint64_t>(position);
  if (p < control_.size()) return static_cast<uint8_t>(control_[p]);
  const uint64_t in_body = p - control_.size();
  if (in_body >= bodyLength_) return -1;
  return dataReader_.ByteAt(data_, bodyStart_ + in_body);
}

char SquishMessageBase::GetChar() {
  if (atEnd_) return 0;
  const int c = TextByte(textPos_);
  // A NUL closes the text.
  if (c <= 0) {
    atEnd_ = true;
    return 0;
  }
  ++textPos_;
  return static_cast<char>(c);
}

bool SquishMessageBase::EndOfText() { return atEnd_; }

std::string SquishMessageBase::GetString(int width) { return WrapString(width); }

int32_t SquishMessageBase::GetTextPos() {
  return static_cast<int32_t>(std::min<int64_t>(textPos_, INT32_MAX));
}

void SquishMessageBase::SetTextPos(int32_t position) { textPos_ = position < 0 ? 0 : position; }

std::string SquishMessageBase::GetFrom() { return xmsg_.From; }
std::string SquishMessageBase::GetTo() { return xmsg_.To; }
std::string SquishMessageBase::GetSubj() { return xmsg_.Subject; }
uint16_t SquishMessageBase::GetCost() { return cost_; }

namespace {

Stamp ShownStamp(const Xmsg& x) {
  Stamp s = x.DateWritten;
  if (s.Date == 0) StampOfFtsDate(x.FtsDateText(), &s);
  return s;
}

}  // namespace

std::string SquishMessageBase::GetDate() { return msgbase::DateText(ShownStamp(xmsg_).Packed()); }
std::string SquishMessageBase::GetTime() {
  return msgbase::TimeText(ShownStamp(xmsg_).Packed()).substr(0, 5);
}
int32_t SquishMessageBase::GetReplyTo() { return NumberOf(xmsg_.ReplyTo); }
int32_t SquishMessageBase::GetNextReply() { return NumberOf(xmsg_.Replies[0]); }
msgbase::NetAddress SquishMessageBase::GetOrig() {
  msgbase::NetAddress a = xmsg_.Orig;
  if (a.zone == 0 && !newMessage_) a.zone = defaultZone_;
  return a;
}
msgbase::NetAddress SquishMessageBase::GetDest() {
  msgbase::NetAddress a = xmsg_.Dest;
  if (a.zone == 0 && !newMessage_) a.zone = defaultZone_;
  return a;
}

bool SquishMessageBase::IsLocal() { return xmsg_.Has(kAttrLocal); }
bool SquishMessageBase::IsCrash() { return xmsg_.Has(kAttrCrash); }
bool SquishMessageBase::IsKillSent() { return xmsg_.Has(kAttrKillSent); }
bool SquishMessageBase::IsSent() { return xmsg_.Has(kAttrSent); }
bool SquishMessageBase::IsFAttach() { return xmsg_.Has(kAttrFileAttached); }
bool SquishMessageBase::IsReqRct() { return xmsg_.Has(kAttrReceiptRequest); }
bool SquishMessageBase::IsReqAud() { return xmsg_.Has(kAttrAuditRequest); }
bool SquishMessageBase::IsRetRct() { return xmsg_.Has(kAttrIsReceipt); }
bool SquishMessageBase::IsFileReq() { return xmsg_.Has(kAttrFileRequest); }
bool SquishMessageBase::IsRcvd() { return xmsg_.Has(kAttrRead); }
bool SquishMessageBase::IsPriv() { return xmsg_.Has(kAttrPrivate); }

bool SquishMessageBase::IsExportPending() {
  if (newMessage_) return exportPending_;
  return xmsg_.Has(kAttrLocal) && !xmsg_.Has(kAttrSent) && !xmsg_.Has(kAttrScanned);
}

// --- The new message.

void SquishMessageBase::StartNewMessage() {
  xmsg_ = Xmsg{};
  frame_ = FrameHeader{};
  written_.clear();
  dest_ = {};
  orig_ = {};
  dateText_.clear();
  timeText_.clear();
  cost_ = 0;
  exportPending_ = false;
  newMessage_ = true;
  loaded_ = false;
}

void SquishMessageBase::EndPartLine() {
  if (!written_.empty() && written_.back() != kCR) WriteChar(kCR);
}

void SquishMessageBase::SetDest(const msgbase::NetAddress& address) {
  dest_ = address;
  xmsg_.Dest = address;
  if (address.point != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "TOPT " + std::to_string(address.point));
  }
  if (orig_.zone != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "INTL " + msgbase::AddrToText(dest_) + " " +
              msgbase::AddrToText(orig_));
  }
}

void SquishMessageBase::SetOrig(const msgbase::NetAddress& address) {
  orig_ = address;
  xmsg_.Orig = address;
  if (address.point != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "FMPT " + std::to_string(address.point));
  }
  if (dest_.zone != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "INTL " + msgbase::AddrToText(dest_) + " " +
              msgbase::AddrToText(orig_));
  }
}

void SquishMessageBase::SetFrom(std::string_view name) {
  xmsg_.From = std::string(name.substr(0, Xmsg::kNameLength - 1));
}
void SquishMessageBase::SetTo(std::string_view name) {
  xmsg_.To = std::string(name.substr(0, Xmsg::kNameLength - 1));
}
void SquishMessageBase::SetSubj(std::string_view subject) {
  xmsg_.Subject = std::string(subject.substr(0, Xmsg::kSubjectLength - 1));
}
void SquishMessageBase::SetCost(uint16_t cost) { cost_ = cost; }
void SquishMessageBase::SetReplyTo(int32_t number) {
  xmsg_.ReplyTo = number < 0 ? 0 : static_cast<uint32_t>(number);
}
void SquishMessageBase::SetNextReply(int32_t number) {
  xmsg_.Replies[0] = number < 0 ? 0 : static_cast<uint32_t>(number);
}

void SquishMessageBase::SetDate(std::string_view date) {
  dateText_ = std::string(date.substr(0, 8));
  xmsg_.DateWritten = StampOf(dateText_, timeText_);
  xmsg_.SetFtsDateText(FtsDateOf(xmsg_.DateWritten));
}

void SquishMessageBase::SetTime(std::string_view time) {
  timeText_ = std::string(time.substr(0, 8));
  xmsg_.DateWritten = StampOf(dateText_, timeText_);
  xmsg_.SetFtsDateText(FtsDateOf(xmsg_.DateWritten));
}

void SquishMessageBase::SetAttribute(uint32_t bit, bool on) {
  xmsg_.Attr = on ? (xmsg_.Attr | bit) : (xmsg_.Attr & ~bit);
}

void SquishMessageBase::SetLocal(bool on) { SetAttribute(kAttrLocal, on); }
void SquishMessageBase::SetRcvd(bool on) { SetAttribute(kAttrRead, on); }
void SquishMessageBase::SetPriv(bool on) { SetAttribute(kAttrPrivate, on); }
void SquishMessageBase::SetCrash(bool on) { SetAttribute(kAttrCrash, on); }
void SquishMessageBase::SetKillSent(bool on) { SetAttribute(kAttrKillSent, on); }
void SquishMessageBase::SetSent(bool on) { SetAttribute(kAttrSent, on); }
void SquishMessageBase::SetFAttach(bool on) { SetAttribute(kAttrFileAttached, on); }
void SquishMessageBase::SetReqRct(bool on) { SetAttribute(kAttrReceiptRequest, on); }
void SquishMessageBase::SetReqAud(bool on) { SetAttribute(kAttrAuditRequest, on); }
void SquishMessageBase::SetRetRct(bool on) { SetAttribute(kAttrIsReceipt, on); }
void SquishMessageBase::SetFileReq(bool on) { SetAttribute(kAttrFileRequest, on); }

void SquishMessageBase::WriteText(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void SquishMessageBase::WriteChar(char c) {
  if (written_.size() < kWriteLimit) written_ += c;
}

void SquishMessageBase::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCR);
}

void SquishMessageBase::SetMailType(int kind) { mailType_ = kind; }
uint16_t SquishMessageBase::GetBoard() { return 0; }
void SquishMessageBase::SetExportPending(bool on) { exportPending_ = on; }

int32_t SquishMessageBase::GetLastRead(int32_t user_number) {
  if (user_number < 0) return 0;
  const int64_t offset = static_cast<int64_t>(user_number) * LastReadEntry::kEncodedLength;
  if (offset > INT32_MAX - static_cast<int64_t>(LastReadEntry::kEncodedLength)) return 0;
  // One open of NAME.SQL: a missing file, or one too short, reads as 0.
  msgbase::FileVar file(fs_);
  file.access = platform::Access::kReadOnly;
  file.share = platform::Share::kDenyNone;
  if (!msgbase::AssignChecked(file, FileName(kLastReadExtension)) ||
      !msgbase::ResetRetry(file, 1)) {
    return 0;
  }
  uint8_t bytes[LastReadEntry::kEncodedLength];
  const bool whole = file.file.Size() >= offset + static_cast<int64_t>(sizeof bytes) &&
                     ReadAt(file, offset, bytes, sizeof bytes) == 0;
  msgbase::CloseFile(file);
  if (!whole) return 0;
  const uint32_t umsgid = LastReadEntry::DecodeFrom(bytes).Umsgid;
  // Beyond the numbers this program gives: every message is read.
  return umsgid > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(umsgid);
}

// --- Texts and dates.

SplitMessage SplitWritten(std::string_view written) {
  SplitMessage out;
  size_t i = 0;
  while (i < written.size()) {
    const size_t start = i;
    size_t end = written.find(kCR, i);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = written.size();
    std::string_view line = written.substr(start, end - start);
    i = ended ? end + 1 : written.size();
    if (!line.empty() && line.front() == '\n' && start > 0 && written[start - 1] == kCR) {
      line.remove_prefix(1);
    }
    if (!ended && line.empty()) break;  // only the LF of the last line end
    if (!line.empty() && line.front() == kCtrlA) {
      out.control.append(line);
    } else {
      out.text.append(line);
      out.text += kCR;
    }
  }
  if (!out.control.empty()) out.control += '\0';
  return out;
}

std::string ControlLines(std::string_view control) {
  control = control.substr(0, control.find('\0'));
  std::string out;
  size_t i = 0;
  while (i < control.size()) {
    size_t next = control.find(kCtrlA, i + 1);
    if (next == std::string_view::npos) next = control.size();
    std::string_view piece = control.substr(i, next - i);
    i = next;
    if (!piece.empty() && piece.front() == kCtrlA) piece.remove_prefix(1);
    while (!piece.empty() && (piece.front() == kCR || piece.front() == '\n'))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == kCR || piece.back() == '\n')) piece.remove_suffix(1);
    if (piece.empty()) continue;
    out += kCtrlA;
    out.append(piece);
    out += kCR;
  }
  return out;
}

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two decimal digits (the first may be a blank); -1 when they are not.
int TwoDigits(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return -1;
  const char a = text[at], b = text[at + 1];
  if (b < '0' || b > '9') return -1;
  if (a == ' ') return b - '0';
  if (a < '0' || a > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

Stamp StampOf(std::string_view date, std::string_view time) {
  Stamp s;
  if (date.size() >= 8) {
    const int32_t month = msgbase::TextToNumber(date.substr(0, 2));
    const int32_t day = msgbase::TextToNumber(date.substr(3, 2));
    const int32_t year = msgbase::TextToNumber(date.substr(6, 2));
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 0 && year <= 99) {
      s.Date = platform::DosDateWord(static_cast<uint32_t>(year < 80 ? 2000 + year : 1900 + year),
                                     static_cast<uint32_t>(month), static_cast<uint32_t>(day));
    }
  }
  if (time.size() >= 5) {
    const int32_t hour = msgbase::TextToNumber(time.substr(0, 2));
    const int32_t minute = msgbase::TextToNumber(time.substr(3, 2));
    const int32_t second = time.size() >= 8 ? msgbase::TextToNumber(time.substr(6, 2)) : 0;
    if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59) {
      s.Time = platform::DosTimeWord(static_cast<uint32_t>(hour), static_cast<uint32_t>(minute),
                                     static_cast<uint32_t>(second));
    }
  }
  return s;
}

std::string FtsDateOf(const Stamp& stamp) {
  const unsigned day = stamp.Date & 31;
  const unsigned month = (stamp.Date >> 5) & 15;
  const unsigned year = 1980 + (stamp.Date >> 9);
  const unsigned hour = stamp.Time >> 11;
  const unsigned minute = (stamp.Time >> 5) & 63;
  const unsigned second = (stamp.Time & 31) * 2;
  const std::string mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
  auto two = [](unsigned n) { return platform::LastTwoDigits(static_cast<int>(n)); };
  return two(day) + " " + mon + " " + two(year) + "  " + two(hour) + ":" + two(minute) + ":" +
         two(second);
}

bool StampOfFtsDate(std::string_view text, Stamp* stamp) {
  // "DD Mon YY  HH:MM:SS"
  if (text.size() < 19 || text[2] != ' ' || text[6] != ' ' || text[9] != ' ' || text[10] != ' ' ||
      text[13] != ':' || text[16] != ':') {
    return false;
  }
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    if (platform::SameAsciiFolded(text.substr(3, 3), kMonths[m])) month = m + 1;
  }
  const int day = TwoDigits(text, 0), year = TwoDigits(text, 7);
  const int hour = TwoDigits(text, 11), minute = TwoDigits(text, 14), second = TwoDigits(text, 17);
  if (month == 0 || day < 1 || day > 31 || year < 0 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  stamp->Date = platform::DosDateWord(static_cast<uint32_t>(year < 80 ? 2000 + year : 1900 + year),
                                      static_cast<uint32_t>(month), static_cast<uint32_t>(day));
  stamp->Time = platform::DosTimeWord(static_cast<uint32_t>(hour), static_cast<uint32_t>(minute),
                                      static_cast<uint32_t>(second));
  return true;
}

// A Squish base's NAME.SQD or NAME.SQI not there (NAME.SQL is made by the
// first last-read update).
std::string MissingBaseNote(platform::FileSystem& fs, const std::string& path,
                            const std::string& drive) {
  std::string folder, name;
  platform::SplitDosPath(path, &folder, &name);
  std::vector<std::string> lacking;
  for (std::string_view extension : {kDataExtension, kIndexExtension}) {
    if (!fs.FileExists(path + std::string(extension))) {
      lacking.push_back(msgbase::UpperText(name + std::string(extension)));
    }
  }
  if (lacking.empty()) return {};
  if (lacking.size() == 2) return "Squish base not found: " + path + drive;
  return "Squish base incomplete, without " + lacking.front() + ": " + path;
}

}  // namespace squish
