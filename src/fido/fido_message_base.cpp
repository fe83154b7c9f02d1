#include "fido/fido_message_base.h"

#include <algorithm>
#include <cstring>

#include "fido/msg_store.h"
#include "msgbase/coding.h"
#include "msgbase/file_routines.h"
#include "msgbase/text_routines.h"
#include "platform/dos_error.h"

namespace fido {

namespace {

constexpr char kCtrlA = 1;
constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr uint16_t kMissingMessage = 200;
// Characters of the names and the subject: each field keeps a NUL after them.
constexpr size_t kNameLength = 35;
constexpr size_t kSubjectLength = 71;
// The date part of DateTime, "DD Mon YY  "; the time part follows it.
constexpr size_t kDatePartLength = 11;

}  // namespace

FidoMessageBase::FidoMessageBase(platform::FileSystem& fs) : buffer(kMsgBufferSize, 0), fs_(fs) {}

FidoMessageBase::FidoMessageBase(const msgbase::BaseContext& context)
    : buffer(kMsgBufferSize, 0), fs_(context.fs), waiter_(context.waiter) {
  if (context.toss_lock != nullptr) tossLock_ = *context.toss_lock;
}

FidoMessageBase::~FidoMessageBase() = default;

void FidoMessageBase::SetMsgPath(std::string_view location) {
  directory = std::string(location.substr(0, std::min<size_t>(location.size(), 110)));
  msgbase::AddBackslash(directory);
  ForgetListing();
}

uint16_t FidoMessageBase::OpenBase() {
  ForgetListing();
  return 0;
}

uint16_t FidoMessageBase::CloseBase() { return 0; }

uint16_t FidoMessageBase::CreateBase(uint16_t, uint16_t) { return 0; }

void FidoMessageBase::EndPartLine() {
  if (textPos != static_cast<int32_t>(kMsgHeaderSize) && textPos > 0 &&
      static_cast<size_t>(textPos) <= buffer.size() &&
      buffer[textPos - 1] != static_cast<uint8_t>(kCR)) {
    WriteChar(kCR);
  }
}

void FidoMessageBase::SetDest(const msgbase::NetAddress& address) {
  dest = address;
  header_.DestNet = address.net;
  header_.DestNode = address.node;
  StoreHeader();
  if (address.point != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "TOPT " + std::to_string(address.point));
  }
  if (orig.zone != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "INTL " + msgbase::AddrToText(dest) + " " +
              msgbase::AddrToText(orig));
  }
}

void FidoMessageBase::SetOrig(const msgbase::NetAddress& address) {
  orig = address;
  header_.OrigNet = address.net;
  header_.OrigNode = address.node;
  StoreHeader();
  if (address.point != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "FMPT " + std::to_string(address.point));
  }
  if (dest.zone != 0) {
    EndPartLine();
    WriteLine(std::string(1, kCtrlA) + "INTL " + msgbase::AddrToText(dest) + " " +
              msgbase::AddrToText(orig));
  }
}

void FidoMessageBase::StoreHeader() { header_.EncodeTo(buffer.data()); }

// Each text keeps a NUL after it: one character less than its field.
void FidoMessageBase::SetFrom(std::string_view name) {
  header_.FromName = std::string(name.substr(0, kNameLength));
  StoreHeader();
}
void FidoMessageBase::SetTo(std::string_view name) {
  header_.ToName = std::string(name.substr(0, kNameLength));
  StoreHeader();
}
void FidoMessageBase::SetSubj(std::string_view subject) {
  header_.Subject = std::string(subject.substr(0, kSubjectLength));
  StoreHeader();
}
void FidoMessageBase::SetCost(uint16_t cost) {
  header_.Cost = cost;
  StoreHeader();
}
void FidoMessageBase::SetReplyTo(int32_t number) {
  header_.ReplyTo = static_cast<uint16_t>(number);
  StoreHeader();
}
void FidoMessageBase::SetNextReply(int32_t number) {
  header_.NextReply = static_cast<uint16_t>(number);
  StoreHeader();
}

void FidoMessageBase::SetDate(std::string_view date) {
  EnsureDate();  // the time text read from the header stays until set too
  dateText = std::string(date.substr(0, std::min<size_t>(date.size(), 8)));
  // Bytes 144-154: "DD Mon YY  " (blanks where the date text is short).
  std::string part = WrittenDatePart(dateText);
  part.resize(kDatePartLength, ' ');
  std::copy(part.begin(), part.end(), header_.DateTime.begin());
  StoreHeader();
}

void FidoMessageBase::SetTime(std::string_view time) {
  EnsureDate();
  timeText = std::string(time.substr(0, std::min<size_t>(time.size(), 5)));
  // Bytes 155-163: "HH:MM:SS" and a NUL.
  std::string part = WrittenTimePart(time);
  for (size_t i = kDatePartLength; i < header_.DateTime.size(); ++i) {
    const size_t at = i - kDatePartLength;
    header_.DateTime[i] = at < part.size() ? part[at] : '\0';
  }
  StoreHeader();
}

void FidoMessageBase::SetAttribute(MsgAttribute bit, bool on) {
  header_.Set(bit, on);
  StoreHeader();
}

bool FidoMessageBase::TestAttribute(MsgAttribute bit) { return header_.Has(bit); }

void FidoMessageBase::SetLocal(bool on) { SetAttribute(kAttrLocal, on); }
void FidoMessageBase::SetRcvd(bool on) { SetAttribute(kAttrReceived, on); }
void FidoMessageBase::SetPriv(bool on) { SetAttribute(kAttrPrivate, on); }
void FidoMessageBase::SetCrash(bool on) { SetAttribute(kAttrCrash, on); }
void FidoMessageBase::SetKillSent(bool on) { SetAttribute(kAttrKillSent, on); }
void FidoMessageBase::SetSent(bool on) { SetAttribute(kAttrSent, on); }
void FidoMessageBase::SetFAttach(bool on) { SetAttribute(kAttrFileAttached, on); }
void FidoMessageBase::SetReqRct(bool on) { SetAttribute(kAttrReturnReceiptRequest, on); }
void FidoMessageBase::SetReqAud(bool on) { SetAttribute(kAttrAuditRequest, on); }
void FidoMessageBase::SetRetRct(bool on) { SetAttribute(kAttrIsReturnReceipt, on); }
void FidoMessageBase::SetFileReq(bool on) { SetAttribute(kAttrFileRequest, on); }

void FidoMessageBase::WriteText(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void FidoMessageBase::WriteChar(char c) {
  if (textPos >= 0 && static_cast<size_t>(textPos) < kMsgTextLimit) {
    buffer[textPos] = static_cast<uint8_t>(c);
    ++textPos;
    dirty_ = std::max(dirty_, static_cast<size_t>(textPos));
  }
}

void FidoMessageBase::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCR);
}

uint16_t FidoMessageBase::StoreBuffer(int32_t number, size_t end) {
  end = std::min(end, kMsgTextLimit);
  buffer[end] = 0;  // the one NUL after the text
  msgbase::FileVar f(fs_);
  std::string name = MsgFileName(directory, number, ".Msg");
  uint16_t code = 0;
  if (!msgbase::AssignChecked(f, name) || !msgbase::RewriteChecked(f, 1) ||
      !msgbase::WriteBlockRetry(f, buffer.data(), end + 1)) {
    code = msgbase::LastFileError(f);
  }
  // A close that fails may have lost what was written: the save failed too.
  if (f.file.is_open()) {
    const uint16_t closed = f.file.Close();
    if (code == 0) code = closed;
  }
  return code;
}

uint16_t FidoMessageBase::WriteMsg() {
  writeNote_.clear();
  // A tosser writes numbered files at numbers it chose when it began the
  // area: the new number is chosen and written while it is kept out.
  msgbase::TossLockHold hold;
  std::string why;
  if (const uint16_t code = hold.Take(fs_, &tossLock_, waiter_, &why); code != 0) {
    currentNumber = 0;
    writeNote_ = "Fido area " + directory + ": " + why + "; the message was not stored";
    return code;
  }
  // A fresh listing: other nodes may have written since the walk began.
  AreaListing listing = ListArea(fs_, directory);
  std::vector<MsgFile> fresh = std::move(listing.files);
  if (listing.temp_files) RemoveLeftoverTempFiles(fs_, directory);
  const int32_t highest = HighestMsgNumber(fresh);
  // No number follows the last one there is: the save fails, and the area
  // keeps what it holds.
  if (highest == INT32_MAX) {
    currentNumber = 0;
    return kNoMessageNumberLeft;
  }
  header_.DateArrived = msgbase::PackedNow(fs_.clock());
  EnsureDate();
  header_.DateWritten = PackedStamp(dateText, timeText);
  StoreHeader();
  size_t end = textPos < static_cast<int32_t>(kMsgHeaderSize) ? kMsgHeaderSize
                                                              : static_cast<size_t>(textPos);
  end = std::min(end, kMsgTextLimit);
  buffer[end] = 0;  // the one NUL after the text
  // Whole or not at all, and never over a file another node or the tosser
  // made meanwhile: a number taken is passed over.
  const StoredMsg stored = StoreNewMsgFile(fs_, directory, buffer.data(), end + 1, highest + 1);
  currentNumber = stored.number;
  writeNote_ = stored.note;
  if (listed_) {
    files_ = std::move(fresh);
    if (stored.code == 0) {
      files_.push_back(MsgFile{stored.number, std::to_string(stored.number) + ".msg"});
    }
  }
  return stored.code;
}

std::string FidoMessageBase::WriteFailureNote() { return writeNote_; }

char FidoMessageBase::GetChar() {
  if (textPos >= 0 && textPos < textSize && buffer[textPos] != 0) {
    return static_cast<char>(buffer[textPos++]);
  }
  atEnd = true;
  return 0;
}

bool FidoMessageBase::EndOfText() { return atEnd; }

std::string FidoMessageBase::GetString(int width) { return WrapString(width); }

std::string FidoMessageBase::GetFrom() { return header_.FromName.substr(0, kNameLength); }
std::string FidoMessageBase::GetTo() { return header_.ToName.substr(0, kNameLength); }
std::string FidoMessageBase::GetSubj() { return header_.Subject.substr(0, kSubjectLength); }
uint16_t FidoMessageBase::GetCost() { return header_.Cost; }
void FidoMessageBase::EnsureDate() {
  if (!datePending_) return;
  datePending_ = false;
  if (!ParseDateField()) {
    dateText = std::string(kPlaceholderDate);
    timeText = std::string(kPlaceholderTime);
  }
}

std::string FidoMessageBase::GetDate() {
  EnsureDate();
  return dateText;
}
std::string FidoMessageBase::GetTime() {
  EnsureDate();
  return timeText;
}
int32_t FidoMessageBase::GetReplyTo() { return header_.ReplyTo; }
int32_t FidoMessageBase::GetNextReply() { return header_.NextReply; }
int32_t FidoMessageBase::GetMsgNum() { return currentNumber; }
msgbase::NetAddress FidoMessageBase::GetOrig() { return orig; }
msgbase::NetAddress FidoMessageBase::GetDest() { return dest; }

bool FidoMessageBase::IsLocal() { return TestAttribute(kAttrLocal); }
bool FidoMessageBase::IsCrash() { return TestAttribute(kAttrCrash); }
bool FidoMessageBase::IsKillSent() { return TestAttribute(kAttrKillSent); }
bool FidoMessageBase::IsSent() { return TestAttribute(kAttrSent); }
bool FidoMessageBase::IsFAttach() { return TestAttribute(kAttrFileAttached); }
bool FidoMessageBase::IsReqRct() { return TestAttribute(kAttrReturnReceiptRequest); }
bool FidoMessageBase::IsReqAud() { return TestAttribute(kAttrAuditRequest); }
bool FidoMessageBase::IsRetRct() { return TestAttribute(kAttrIsReturnReceipt); }
bool FidoMessageBase::IsFileReq() { return TestAttribute(kAttrFileRequest); }
bool FidoMessageBase::IsRcvd() { return TestAttribute(kAttrReceived); }
bool FidoMessageBase::IsPriv() { return TestAttribute(kAttrPrivate); }

bool FidoMessageBase::IsDeleted() {
  return !msgbase::FileExists(fs_, MsgFileName(directory, currentNumber));
}

bool FidoMessageBase::IsExportPending() { return true; }

int32_t FidoMessageBase::GetMsgLoc() { return currentNumber; }
void FidoMessageBase::SetMsgLoc(int32_t location) { currentNumber = location; }

const MsgFile* FidoMessageBase::Listed(int32_t number) const {
  if (!listed_) return nullptr;
  auto it = std::lower_bound(files_.begin(), files_.end(), number,
                             [](const MsgFile& f, int32_t n) { return f.number < n; });
  return it != files_.end() && it->number == number ? &*it : nullptr;
}

void FidoMessageBase::ResolveListedDirectory() {
  if (listedDirResolved_) return;
  listedDirResolved_ = true;
  // The directory's spelling on disk, found once: each listed file is then
  // opened by its names as they are, with nothing left to look up by case.
  std::string resolved;
  if (fs_.Resolve(directory, &resolved) == platform::kDosOk && !resolved.empty()) {
    if (resolved.back() != '/') resolved += '/';
    listedDir_ = std::move(resolved);
  } else {
    listedDir_ = directory;
  }
}

void FidoMessageBase::ReadHeader() {
  lineWrapped = false;
  const MsgFile* listed = Listed(currentNumber);
  msgbase::FileVar f(fs_);
  f.access = platform::Access::kReadOnly;
  f.share = platform::Share::kDenyNone;
  size_t got = 0;
  if (listed != nullptr) {
    // A file of the listing is known to be a plain file: opening it tells
    // whether it is still there, without a look-up first; a plain file smaller
    // than the buffer is read in one call.
    loadError = 0;
    // One path buffer for the whole walk: no allocation per message.
    ResolveListedDirectory();
    openPath_.assign(listedDir_).append(listed->name);
    const uint16_t code = f.file.OpenListed(fs_, openPath_);
    if (code != 0) {
      loadError = code == platform::kDosFileNotFound || code == platform::kDosPathNotFound
                      ? kMissingMessage
                      : code;
    } else {
      loadError = f.file.Read(buffer.data(), kMsgBufferSize, &got);
    }
  } else {
    std::string name = MsgFileName(directory, currentNumber);
    loadError = msgbase::FileExists(fs_, name) ? 0 : kMissingMessage;
    if (loadError == 0) {
      if (!msgbase::AssignChecked(f, name) || !msgbase::ResetRetry(f, 1)) {
        loadError = msgbase::LastFileError(f);
      } else if (!msgbase::ReadBlockRetry(f, buffer.data(), kMsgBufferSize, &got)) {
        loadError = msgbase::LastFileError(f);
      }
    }
  }
  got = std::min(got, kMsgBufferSize);
  headerWhole_ = loadError == 0 && got >= kMsgHeaderSize;
  // The buffer is zero beyond what was read: only the bytes that may hold
  // something from before are cleared.
  const bool read_failed = loadError != 0 && f.file.is_open();
  ClearFrom(got);
  if (read_failed) dirty_ = kMsgBufferSize;  // a failed read may have left bytes anywhere
  textSize = static_cast<uint16_t>(got);
  msgbase::CloseFile(f);

  atEnd = false;
  textEnd = 0;
  textStart = kMsgHeaderSize;
  dest.zone = defaultZone;
  orig.zone = defaultZone;
  dest.point = 0;
  orig.point = 0;
  header_.Reread(buffer.data());
  orig.net = header_.OrigNet;
  orig.node = header_.OrigNode;
  dest.net = header_.DestNet;
  dest.node = header_.DestNode;
  textPos = kMsgHeaderSize;
  if (loadError != 0) {
    datePending_ = false;
    return;
  }

  // The date texts are read from the header when first asked for: a walk that
  // only compares names never parses them.
  datePending_ = true;

  // The text ends at its first NUL. Only lines that begin with Ctrl-A (after
  // the LF of a CR LF pair) are kludges: the address kludges are taken from
  // them, the first 128 characters of each; every other line is text.
  const uint8_t* text = buffer.data() + kMsgHeaderSize;
  const size_t stored = textSize > kMsgHeaderSize ? textSize - kMsgHeaderSize : 0;
  const void* nul = std::memchr(text, 0, stored);
  textEnd = static_cast<int32_t>(kMsgHeaderSize) +
            static_cast<int32_t>(nul != nullptr ? static_cast<const uint8_t*>(nul) - text : stored);
  size_t p = kMsgHeaderSize;
  const size_t end = static_cast<size_t>(textEnd);
  while (p < end) {
    if (buffer[p] == kLF) ++p;
    size_t line_end = p;
    while (line_end < end && buffer[line_end] != kCR && buffer[line_end] != kLF) ++line_end;
    if (p < end && buffer[p] == kCtrlA) {
      ParseKludgeLine(std::string_view(reinterpret_cast<const char*>(&buffer[p]),
                                       std::min<size_t>(line_end - p, 128)));
    }
    p = line_end + 1;
  }
  textSize = static_cast<uint16_t>(textEnd);
  textPos = kMsgHeaderSize;
  atEnd = false;
  RestartLines();
}

void FidoMessageBase::StartText() {
  textStart = kMsgHeaderSize;
  textPos = textStart;
  atEnd = false;
  RestartLines();
}

void FidoMessageBase::StartNewMessage() {
  EnsureDate();  // the texts of the message read last stay until set
  ClearFrom(0);
  header_ = MsgHeader{};
  textPos = kMsgHeaderSize;
  textSize = kMsgHeaderSize;
  dest.zone = 0;
  dest.point = 0;
  orig.zone = 0;
  orig.point = 0;
}

void FidoMessageBase::ClearFrom(size_t from) {
  size_t end = std::max(dirty_, kMsgHeaderSize);
  if (from < end)
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(from),
              buffer.begin() + static_cast<std::ptrdiff_t>(end), 0);
  dirty_ = from;
}

MsgNumbers FidoMessageBase::ListForScan() {
  listed_ = true;
  listedDirResolved_ = false;
  lastReadListed_ = true;
  // One look at the directory: the listing, and the watch that starts from
  // the directory as it was before its entries were read, so whatever
  // arrives while it is listed counts as a change. A directory that cannot
  // be listed holds nothing, and that look is all the area costs.
  AreaListing listing = ListArea(fs_, directory, &watch_);
  files_ = std::move(listing.files);
  listingCode_ = listing.code;
  lastReadOnDisk_ = std::move(listing.last_read);
  return listing.numbers;
}

msgbase::AreaNumbers FidoMessageBase::ScanNumbers() {
  const MsgNumbers numbers = ListForScan();
  return msgbase::AreaNumbers{numbers.low, numbers.high, numbers.count, listingCode_};
}

bool FidoMessageBase::HeaderLoaded() { return headerWhole_; }

msgbase::HeaderTexts FidoMessageBase::GetHeaderTexts() {
  const MsgHeaderTexts texts = DecodeHeaderTexts(buffer.data());
  return msgbase::HeaderTexts{texts.from, texts.to, texts.subject, texts.date_time};
}

bool FidoMessageBase::Relisted() {
  if (!listed_ || !watch_ || !watch_->Changed()) return false;
  AreaListing listing = ListArea(fs_, directory);
  files_ = std::move(listing.files);
  listingCode_ = listing.code;
  lastReadOnDisk_ = std::move(listing.last_read);
  return true;
}

void FidoMessageBase::ForgetListing() {
  listed_ = false;
  lastReadListed_ = false;
  files_.clear();
  watch_.reset();
}

void FidoMessageBase::EnsureListed() {
  if (!listed_) ListForScan();
}

void FidoMessageBase::SeekFirst(int32_t number) {
  // Without a listing, a message that is there under the very number asked
  // for is the first one from it: reading one message of a large area (into
  // MSGTMP, say) lists nothing.
  if (!listed_ && number >= 1 && msgbase::FileExists(fs_, MsgFileName(directory, number))) {
    currentNumber = number;
    return;
  }
  EnsureListed();
  auto from = [&](int32_t n) {
    return std::lower_bound(files_.begin(), files_.end(), n,
                            [](const MsgFile& f, int32_t m) { return f.number < m; });
  };
  auto it = from(number);
  // Past the last listed message, a directory that changed since it was
  // listed is listed again: mail that arrived meanwhile is met too.
  if (it == files_.end() && Relisted()) it = from(number);
  currentNumber = it == files_.end() ? 0 : it->number;
}

void FidoMessageBase::SeekNext() {
  if (currentNumber == INT32_MAX) {
    currentNumber = 0;
    return;
  }
  SeekFirst(currentNumber + 1);
}

void FidoMessageBase::SeekPrior() {
  EnsureListed();
  int32_t c = currentNumber - (currentNumber == INT32_MIN ? 0 : 1);
  auto it = std::upper_bound(files_.begin(), files_.end(), c,
                             [](int32_t n, const MsgFile& f) { return n < f.number; });
  currentNumber = 0;
  if (it != files_.begin()) {
    --it;
    if (it->number > 0) currentNumber = it->number;
  }
}

bool FidoMessageBase::SeekFound() { return currentNumber != 0; }

void FidoMessageBase::SeekFirstTo(std::string_view name1, std::string_view name2) {
  searchName1 = msgbase::UpperText(name1.substr(0, std::min<size_t>(name1.size(), 35)));
  searchName2 = msgbase::UpperText(name2.substr(0, std::min<size_t>(name2.size(), 35)));
  currentNumber = 0;
  SeekNextTo();
}

void FidoMessageBase::SeekNextTo() {
  SeekNext();
  while (currentNumber != 0) {
    ReadHeader();
    std::string to = msgbase::UpperText(GetTo());
    // An empty name is no name to look for; a file shorter than a header is
    // no message.
    const bool named =
        (!searchName1.empty() && to == searchName1) || (!searchName2.empty() && to == searchName2);
    if (headerWhole_ && named && !IsRcvd()) break;
    SeekNext();
    if (!SeekFound()) break;
  }
}

bool FidoMessageBase::SeekToFound() { return SeekFound(); }

int32_t FidoMessageBase::GetHighMsgNum() {
  if (listed_) return HighestMsgNumber(files_);
  return HighestMsgNumber(ListMsgFiles(fs_, directory));
}

void FidoMessageBase::SetMailType(int) {}

uint16_t FidoMessageBase::GetBoard() { return 0; }

void FidoMessageBase::RewriteHeader() {
  // Up to the end of the loaded text, or of text written since if that is further.
  size_t end = std::max<size_t>(textSize, textPos < 0 ? 0 : static_cast<size_t>(textPos));
  end = std::max<size_t>(end, kMsgHeaderSize);
  StoreBuffer(currentNumber, end);
}

uint16_t FidoMessageBase::DeleteMsg() {
  uint16_t code = fs_.DeleteFile(MsgFileName(directory, currentNumber));
  if (code == 0 && listed_) {
    int32_t n = currentNumber;
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [n](const MsgFile& f) { return f.number == n; }),
                 files_.end());
  }
  return code;
}

int32_t FidoMessageBase::CountMsgs() {
  if (listed_) return static_cast<int32_t>(files_.size());
  return static_cast<int32_t>(ListMsgFiles(fs_, directory).size());
}

int32_t FidoMessageBase::GetLastRead(int32_t user_number) {
  // Right after a listing for a scan the listing tells whether the area has a
  // LastRead file, and how it is spelled: one that is not there holds 0
  // without a look for it, and one that is there is opened by its name.
  if (lastReadListed_ && listingCode_ == 0) {
    if (lastReadOnDisk_.empty()) return 0;
    bool read = false;
    const int32_t entry = ReadListedLastRead(
        fs_, (listedDirResolved_ ? listedDir_ : directory) + lastReadOnDisk_, user_number, &read);
    if (read) return entry;
  }
  return ReadLastRead(fs_, directory, user_number);
}

void FidoMessageBase::SetLastRead(int32_t user_number, int32_t number) {
  lastReadListed_ = false;  // the file may be made now
  msgbase::TossLockHold hold;
  std::string why;
  if (hold.Take(fs_, &tossLock_, waiter_, &why) != 0) {
    if (waiter_ != nullptr) {
      waiter_->Note("Fido area " + directory + ": " + why +
                    "; the last-read pointer is left as it was");
    }
    return;
  }
  WriteLastRead(fs_, directory, user_number, number);
}

int32_t FidoMessageBase::GetTextPos() { return textPos; }
void FidoMessageBase::SetTextPos(int32_t position) { textPos = position; }

void FidoMessageBase::SetDefaultZone(uint16_t zone) { defaultZone = zone; }

void FidoMessageBase::SkipLineStartChar() {
  auto here = [&] {
    return textPos >= 0 && static_cast<size_t>(textPos) < buffer.size() ? buffer[textPos] : 0;
  };
  if (here() == kLF) ++textPos;
  if (here() == kCtrlA) ++textPos;
}

namespace {

// The text up to its first ":" (blanks stripped), as a zone.
uint16_t ZoneOfWord(const std::string& word) {
  std::string w = msgbase::StripBoth(word, ' ');
  return static_cast<uint16_t>(msgbase::TextToNumber(w.substr(0, w.find(':'))));
}

// A valid unsigned decimal number (blanks stripped).
bool PointOfWord(const std::string& word, uint16_t* point) {
  std::string w = msgbase::StripBoth(word, ' ');
  if (w.empty()) return false;
  uint32_t value = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return false;
  }
  *point = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

void FidoMessageBase::ParseIntlKludge(std::string_view line) {
  if (msgbase::UpperText(line.substr(0, std::min<size_t>(line.size(), 4))) != "INTL") return;
  dest.zone = ZoneOfWord(msgbase::ExtractWord(line, 2));
  orig.zone = ZoneOfWord(msgbase::ExtractWord(line, 3));
}

void FidoMessageBase::ParsePointKludges(std::string_view line) {
  std::string word = msgbase::UpperText(line.substr(0, std::min<size_t>(line.size(), 4)));
  uint16_t point = 0;
  if (word == "TOPT" && PointOfWord(msgbase::ExtractWord(line, 2), &point)) dest.point = point;
  if (word == "FMPT" && PointOfWord(msgbase::ExtractWord(line, 2), &point)) orig.point = point;
}

void FidoMessageBase::ParseKludgeLine(std::string_view line) {
  if (!line.empty() && line.front() == kLF) line.remove_prefix(1);
  // A line of text is no kludge, whatever it says ("Intl. calls cost more").
  if (line.empty() || line.front() != kCtrlA) return;
  line.remove_prefix(1);
  ParseIntlKludge(line);
  ParsePointKludges(line);
}

bool FidoMessageBase::ParseDateField() {
  return ReadDateTime(header_.DateTimeText(), &dateText, &timeText);
}

uint16_t FidoMessageBase::ReadHeaderWord(size_t offset) {
  if (offset + 1 >= buffer.size()) return 0;
  return msgbase::DecodeFixed16(&buffer[offset]);
}

uint8_t FidoMessageBase::ReadHeaderByte(size_t offset) {
  return offset < buffer.size() ? buffer[offset] : 0;
}

std::string FidoMessageBase::ReadHeaderString(size_t offset, size_t max_length) {
  if (offset >= buffer.size()) return {};
  return msgbase::DecodeCString(&buffer[offset], buffer.size() - offset, max_length);
}

}  // namespace fido
