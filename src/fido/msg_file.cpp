#include "fido/msg_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "fido/msg_store.h"
#include "msgbase/coding.h"
#include "msgbase/file_routines.h"
#include "msgbase/text_routines.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/text.h"

namespace fido {

namespace {

// Header text fields: offset and width.
constexpr size_t kFromNameOffset = 0, kNameWidth = 36;
constexpr size_t kToNameOffset = 36;
constexpr size_t kSubjectOffset = 72, kSubjectWidth = 72;
constexpr size_t kDateTimeOffset = 144;

static_assert(kSubjectOffset + kSubjectWidth == kDateTimeOffset);
static_assert(MsgHeader::kEncodedLength == 188 + 2);  // NextReply is the last field

// The field's characters up to its first NUL, into a text whose storage is
// kept.
void DecodeText(const uint8_t* field, size_t width, std::string* text) {
  const void* nul = std::memchr(field, 0, width);
  const size_t n =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : width;
  text->assign(reinterpret_cast<const char*>(field), n);
}

void EncodeText(uint8_t* field, size_t width, std::string_view text) {
  const size_t n = std::min(text.size(), width);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, width - n);
}

// 1-based substring, as the stored forms are described by column.
std::string Columns(std::string_view text, size_t first, size_t count) {
  // substr throws when the start lies past the end, so such columns give an empty text instead.
  // Columns that only run over the end give a shorter one.
  if (first == 0 || first > text.size()) return {};
  return std::string(text.substr(first - 1, count));
}

// The name "LastRead" in any case.
bool IsLastReadName(std::string_view name) {
  return platform::SameAsciiFolded(name, kLastReadFile);
}

// Entries beyond this would lie past a 32-bit file offset; a negative user
// number has no entry at all.
constexpr int32_t kMaxUserNumber = INT32_MAX / 2 - 1;

// Case is ignored. An unknown name gives 0, which ReadDateTime carries into its date text as the
// month.
int MonthNumberOfName(std::string_view name) {
  static constexpr std::string_view kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string upper = msgbase::UpperText(name);
  for (int i = 0; i < 12; ++i) {
    if (upper == kNames[i]) return i + 1;
  }
  return 0;
}

// Stored days and hours may be padded with a blank, so " 6" becomes "06" and the texts keep their
// fixed width.
void BlanksToZeros(std::string& text) {
  for (char& c : text) {
    if (c == ' ') c = '0';
  }
}

}  // namespace

std::string MonthAbbreviation(int month) {
  static constexpr std::string_view kAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return std::string(kAbbrev[month - 1]);
}

// Takes the pieces by column, so "07-26-89" becomes "26 Jul 89" and two blanks.
std::string WrittenDatePart(std::string_view date_text) {
  std::string out = Columns(date_text, 4, 2);
  out += ' ';
  out += MonthAbbreviation(msgbase::TextToNumber(Columns(date_text, 1, 2)));
  out += ' ';
  out += Columns(date_text, 7, 2);
  out += "  ";
  return out;
}

std::string WrittenTimePart(std::string_view time_text) {
  // The cut to 8 serves both lengths: "19:36" becomes "19:36:00", while "19:36:05" keeps its own
  // seconds.
  std::string out(time_text);
  out += ":00";
  return out.substr(0, 8);
}

bool ReadDateTime(std::string_view field, std::string* date_text, std::string* time_text) {
  std::string f(field.substr(0, std::min<size_t>(field.size(), 20)));
  // The cut comes before the padding, so leftover bytes after the NUL cannot be taken for part of
  // the date. Padding to 20 then lets at() and Columns use every position below, however short the
  // field was.
  size_t nul = f.find('\0');
  if (nul != std::string::npos) f.resize(nul);
  f.resize(20, ' ');
  auto at = [&](size_t pos) { return f[pos - 1]; };

  std::string date;
  std::string time;
  auto by_name = [&](size_t day, size_t month, size_t year, size_t clock) {
    date = platform::TwoDigits(MonthNumberOfName(Columns(f, month, 3))) + "-" + Columns(f, day, 2) +
           "-" + Columns(f, year, 2);
    time = Columns(f, clock, 5);
  };
  // "26 Jul 89  19:36:05" has a second blank at column 11, so its clock starts at 12. This test
  // must come before the next one, which looks at column 3 alone and would read the clock one
  // column early.
  if (at(3) == ' ' && at(11) == ' ') {
    by_name(1, 4, 8, 12);
  } else if (at(3) == ' ') {
    by_name(1, 4, 8, 11);
  } else if (at(4) == ' ') {
    // A weekday comes first here: in "Wed 26 Jul 89 19:36" the day is at 5, the month at 8, the
    // year at 12 and the clock at 15.
    by_name(5, 8, 12, 15);
  } else if (at(3) == '-') {
    // Day and month change places and the century is dropped: "26-07-1989 19:36" gives "07-26-89"
    // and "19:36".
    date = Columns(f, 4, 3) + Columns(f, 1, 3) + Columns(f, 9, 2);
    time = Columns(f, 12, 5);
  } else {
    return false;
  }
  BlanksToZeros(date);
  BlanksToZeros(time);
  if (date.size() != 8 || time.size() != 5) return false;
  *date_text = date;
  *time_text = time;
  return true;
}

uint32_t PackedStamp(std::string_view date_text, std::string_view time_text) {
  // Unsigned arithmetic: odd texts give odd stamps, never overflow.
  uint32_t year = static_cast<uint32_t>(msgbase::TextToNumber(Columns(date_text, 7, 2)));
  uint32_t month = static_cast<uint32_t>(msgbase::TextToNumber(Columns(date_text, 1, 2)));
  uint32_t day = static_cast<uint32_t>(msgbase::TextToNumber(Columns(date_text, 4, 2)));
  uint32_t hour = static_cast<uint32_t>(msgbase::TextToNumber(Columns(time_text, 1, 2)));
  uint32_t minute = static_cast<uint32_t>(msgbase::TextToNumber(Columns(time_text, 4, 2)));
  // 89 becomes 1989 and 26 becomes 2026. The comparison is signed so that a negative number counts
  // as below 80 instead of as a huge one.
  year += static_cast<int32_t>(year) < 80 ? 2000u : 1900u;
  // With the date in the high half, later stamps are larger numbers. 26 Jul 1989 19:36 gives
  // 0x12FA9C80.
  return (static_cast<uint32_t>(platform::DosDateWord(year, month, day)) << 16) |
         platform::DosTimeWord(hour, minute, 0);
}

std::string MsgHeader::DateTimeText() const {
  return msgbase::DecodeCString(reinterpret_cast<const uint8_t*>(DateTime.data()), DateTime.size(),
                                DateTime.size());
}

MsgHeader MsgHeader::DecodeFrom(const uint8_t* r) {
  MsgHeader h;
  h.Reread(r);
  return h;
}

void MsgHeader::Reread(const uint8_t* r) {
  DecodeText(r + kFromNameOffset, kNameWidth, &FromName);
  DecodeText(r + kToNameOffset, kNameWidth, &ToName);
  DecodeText(r + kSubjectOffset, kSubjectWidth, &Subject);
  std::memcpy(DateTime.data(), r + kDateTimeOffset, DateTime.size());
  TimesRead = msgbase::DecodeFixed16(r + 164);
  DestNode = msgbase::DecodeFixed16(r + 166);
  OrigNode = msgbase::DecodeFixed16(r + 168);
  Cost = msgbase::DecodeFixed16(r + 170);
  OrigNet = msgbase::DecodeFixed16(r + 172);
  DestNet = msgbase::DecodeFixed16(r + 174);
  DateWritten = DecodeDosStamp(r + 176);
  DateArrived = DecodeDosStamp(r + 180);
  ReplyTo = msgbase::DecodeFixed16(r + 184);
  Attribute = msgbase::DecodeFixed16(r + 186);
  NextReply = msgbase::DecodeFixed16(r + 188);
}

void MsgHeader::EncodeTo(uint8_t* r) const {
  EncodeText(r + kFromNameOffset, kNameWidth, FromName);
  EncodeText(r + kToNameOffset, kNameWidth, ToName);
  EncodeText(r + kSubjectOffset, kSubjectWidth, Subject);
  std::memcpy(r + kDateTimeOffset, DateTime.data(), DateTime.size());
  msgbase::EncodeFixed16(r + 164, TimesRead);
  msgbase::EncodeFixed16(r + 166, DestNode);
  msgbase::EncodeFixed16(r + 168, OrigNode);
  msgbase::EncodeFixed16(r + 170, Cost);
  msgbase::EncodeFixed16(r + 172, OrigNet);
  msgbase::EncodeFixed16(r + 174, DestNet);
  EncodeDosStamp(r + 176, DateWritten);
  EncodeDosStamp(r + 180, DateArrived);
  msgbase::EncodeFixed16(r + 184, ReplyTo);
  msgbase::EncodeFixed16(r + 186, Attribute);
  msgbase::EncodeFixed16(r + 188, NextReply);
}

MsgHeaderTexts DecodeHeaderTexts(const uint8_t* header) {
  MsgHeader h = MsgHeader::DecodeFrom(header);
  return {std::move(h.FromName), std::move(h.ToName), std::move(h.Subject), h.DateTimeText()};
}

void EncodeDosStamp(uint8_t* field, uint32_t packed) {
  // The high half goes first, so the four bytes are not the value in plain least-significant-first
  // order, which would begin with the time.
  msgbase::EncodeFixed16(field, static_cast<uint16_t>(packed >> 16));
  msgbase::EncodeFixed16(field + 2, static_cast<uint16_t>(packed));
}

uint32_t DecodeDosStamp(const uint8_t* field) {
  return (static_cast<uint32_t>(msgbase::DecodeFixed16(field)) << 16) |
         msgbase::DecodeFixed16(field + 2);
}

bool ParseMsgNumber(std::string_view file_name, int32_t* number) {
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  if (stem.empty()) return false;
  int64_t value = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after every digit, so a long row of digits is refused well before the 64-bit value
    // could overflow. Leading zeros are accepted: "007.MSG" is number 7.
    if (value > INT32_MAX) return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

std::string MsgFileName(std::string_view directory, int32_t number, std::string_view extension) {
  return msgbase::WithBackslash(directory) + std::to_string(number) + std::string(extension);
}

AreaListing ListArea(platform::FileSystem& fs, std::string_view directory,
                     std::unique_ptr<platform::DirectoryWatch>* watch) {
  AreaListing out;
  int32_t low = 32767;
  int32_t high = 0;
  uint32_t count = 0;
  bool last_read_regular = false;
  // Each entry is taken as the directory gives it: a large area is never held
  // twice, once as entries and once as messages. Every entry goes by, so the
  // LastRead file is met on the way.
  auto each = [&](platform::DirEntry& e) {
    // The spelling a look-up of "LastRead" takes: that one, or else the first
    // of the others in byte order.
    if (IsLastReadName(e.name) &&
        (out.last_read.empty() ||
         (out.last_read != kLastReadFile && (e.name == kLastReadFile || e.name < out.last_read)))) {
      out.last_read = e.name;
      last_read_regular = e.is_regular;
    }
    if (!platform::WildcardMatch("*.MSG", e.name)) {
      out.temp_files = out.temp_files || IsTempFileName(e.name);
      return;
    }
    // The header: every entry, by the leading digits of its name; it shows
    // 16-bit numbers, so larger ones count as 32767.
    ++count;
    int32_t lead = 0;
    for (char c : e.name) {
      if (c < '0' || c > '9') break;
      lead = std::min<int32_t>(lead * 10 + (c - '0'), 32767);
    }
    if (lead > high) high = lead;
    if (lead < low) low = lead;
    // The messages: plain files whose names are valid numbers.
    int32_t n = 0;
    if (e.is_regular && ParseMsgNumber(e.name, &n) && n > 0) {
      out.files.push_back(MsgFile{n, std::move(e.name)});
    }
  };
  const std::string pattern = msgbase::WithBackslash(directory) + "*";
  out.code = watch != nullptr
                 ? fs.VisitAndWatch(pattern, platform::ListKind::kAnyEntry, false, each, watch)
                 : fs.VisitEntries(pattern, platform::ListKind::kAnyEntry, false, each);
  // What is there but no plain file holds no entries either.
  if (!last_read_regular) out.last_read.clear();
  if (low == 32767 || count == 0) low = 0;
  out.numbers.low = static_cast<int16_t>(low);
  out.numbers.high = static_cast<int16_t>(high);
  out.numbers.count = static_cast<uint16_t>(count);
  std::sort(out.files.begin(), out.files.end(), [](const MsgFile& a, const MsgFile& b) {
    return a.number != b.number ? a.number < b.number : a.name < b.name;
  });
  return out;
}

MsgNumbers collect_msg_numbers(platform::FileSystem& fs, std::string_view directory) {
  return ListArea(fs, directory).numbers;
}

std::vector<MsgFile> ListMsgFiles(platform::FileSystem& fs, std::string_view directory) {
  return ListArea(fs, directory).files;
}

int32_t HighestMsgNumber(const std::vector<MsgFile>& files) {
  int32_t high = 1;
  // Looks only at the last element, so the list must be sorted by number, as ListArea leaves it.
  if (!files.empty() && files.back().number > high) high = files.back().number;
  return high;
}

std::string LastReadName(std::string_view directory) {
  return msgbase::WithBackslash(directory) + std::string(kLastReadFile);
}

int32_t ReadListedLastRead(platform::FileSystem& fs, std::string_view path, int32_t user_number,
                           bool* read) {
  *read = false;
  if (user_number < 0 || user_number > kMaxUserNumber) {
    *read = true;
    return 0;
  }
  platform::DosFile f;
  if (f.OpenListed(fs, path) != 0) return 0;
  uint8_t word[2] = {0, 0};
  size_t got = 0;
  const bool ok = f.Seek(2 * static_cast<int64_t>(user_number)) == 0 && f.Read(word, 2, &got) == 0;
  f.Close();
  if (!ok) return 0;
  *read = true;
  return got == 2 ? msgbase::DecodeFixed16(word) : 0;
}

int32_t ReadLastRead(platform::FileSystem& fs, std::string_view directory, int32_t user_number) {
  if (user_number < 0 || user_number > kMaxUserNumber) return 0;
  std::string name = LastReadName(directory);
  int64_t offset = 2 * static_cast<int64_t>(user_number);
  // Both bytes of the entry must be there: user 5 has bytes 10 and 11, so a file of 11 bytes gives
  // 0.
  if (msgbase::FileSizeOf(fs, name) < offset + 2) return 0;
  uint8_t word[2] = {0, 0};
  if (msgbase::ReadFileAt(fs, name, word, 2, static_cast<int32_t>(offset)) != 0) return 0;
  return msgbase::DecodeFixed16(word);
}

void WriteLastRead(platform::FileSystem& fs, std::string_view directory, int32_t user_number,
                   int32_t number) {
  if (user_number < 0 || user_number > kMaxUserNumber) return;
  std::string name = LastReadName(directory);
  int32_t offset = 2 * user_number;
  const int32_t size = msgbase::FileSizeOf(fs, name);
  // A file that ends inside an entry (a write cut short) held no value for
  // that user: he still reads 0 once the file is longer, not the half
  // entry's byte.
  if (size > 0 && size % 2 != 0 && size - 1 < offset) {
    const uint8_t zero = 0;
    if (msgbase::WriteFileAt(fs, name, &zero, 1, size - 1) != 0) return;
  }
  // Only this user's entry is written: one beyond the end leaves a gap that
  // reads as zero, and an entry another node stores meanwhile, between the
  // old end and this one, stays as it is.
  uint8_t word[2];
  msgbase::EncodeFixed16(word, static_cast<uint16_t>(number));
  msgbase::WriteFileAt(fs, name, word, 2, offset);
}

}  // namespace fido
