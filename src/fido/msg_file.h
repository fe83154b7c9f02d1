// Fido *.MSG areas: the 190-byte stored-message header, the DateTime texts,
// message numbering in a directory, and the per-area LastRead word file.
//
// A message file is a 190-byte header, the text (lines ended by CR) and one
// NUL. 16-bit fields are least significant byte first. The two DOS date
// stamps are written as the other *.MSG tools read them: the date word, then
// the time word, each least significant byte first. Number 1 is never given
// out: an empty directory's highest number counts as 1; 0 is no message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace fido {

constexpr size_t kMsgHeaderSize = 190;
// The work buffer: the header, the text and the NUL after it.
constexpr size_t kMsgBufferSize = 33001;
// Text characters go up to this position; the byte there stays NUL.
constexpr size_t kMsgTextLimit = 33000;

// Attribute bits of the word at 186.
enum MsgAttribute : uint16_t {
  kAttrPrivate = 1u << 0,
  kAttrCrash = 1u << 1,
  kAttrReceived = 1u << 2,
  kAttrSent = 1u << 3,
  kAttrFileAttached = 1u << 4,
  kAttrKillSent = 1u << 7,
  kAttrLocal = 1u << 8,
  kAttrFileRequest = 1u << 11,
  kAttrReturnReceiptRequest = 1u << 12,
  kAttrIsReturnReceipt = 1u << 13,
  kAttrAuditRequest = 1u << 14,
};

// The header of a message file: its first 190 bytes. A text field holds its
// characters up to a NUL, or fills the whole field without one; the decoder
// reads no further than the field, the encoder writes every byte of the
// header, zeros after each text.
struct MsgHeader {
  static constexpr size_t kEncodedLength = kMsgHeaderSize;

  std::string FromName;  // 0: 36 bytes
  std::string ToName;    // 36: 36 bytes
  std::string Subject;   // 72: 72 bytes
  // 144: 20 bytes, "DD Mon YY  HH:MM:SS" and a NUL in the form this program
  // writes. Kept as stored, byte for byte: the date part (bytes 0-10) and the
  // time part (11-19) are set one at a time.
  std::array<char, 20> DateTime{};
  uint16_t TimesRead = 0;    // 164
  uint16_t DestNode = 0;     // 166
  uint16_t OrigNode = 0;     // 168
  uint16_t Cost = 0;         // 170
  uint16_t OrigNet = 0;      // 172
  uint16_t DestNet = 0;      // 174
  uint32_t DateWritten = 0;  // 176: a DOS stamp (EncodeDosStamp)
  uint32_t DateArrived = 0;  // 180: a DOS stamp
  uint16_t ReplyTo = 0;      // 184: 0 = none
  uint16_t Attribute = 0;    // 186: MsgAttribute bits
  uint16_t NextReply = 0;    // 188: 0 = none

  bool Has(MsgAttribute bit) const { return (Attribute & bit) != 0; }
  void Set(MsgAttribute bit, bool on) {
    Attribute =
        on ? static_cast<uint16_t>(Attribute | bit) : static_cast<uint16_t>(Attribute & ~bit);
  }
  // DateTime up to its first NUL.
  std::string DateTimeText() const;
  static MsgHeader DecodeFrom(const uint8_t* record);
  // DecodeFrom into this header, its texts' storage kept: a walk that reads
  // one header after another allocates nothing for them per message.
  void Reread(const uint8_t* record);
  void EncodeTo(uint8_t* record) const;
};

// The date and time a stored DateTime gives when none of its forms is met.
inline constexpr std::string_view kPlaceholderDate = "09-06-89";
inline constexpr std::string_view kPlaceholderTime = "19:76";

// "Jan" ... "Dec" for 1 to 12, "???" otherwise.
std::string MonthAbbreviation(int month);

// The 11 characters of the date part of DateTime for a date text MM-DD-YY:
// day, blank, month abbreviation, blank, year, two blanks.
std::string WrittenDatePart(std::string_view date_text);
// The first 8 characters of the time text with ":00" appended.
std::string WrittenTimePart(std::string_view time_text);

// Reads a DateTime field (up to its first NUL, at most 20 characters) by its
// four forms into a date text MM-DD-YY and a time text HH:MM. False (outputs
// untouched) when the field is in none of them.
bool ReadDateTime(std::string_view field, std::string* date_text, std::string* time_text);

// The DOS packed value of a date text MM-DD-YY and time text HH:MM, seconds 0;
// a two-digit year below 80 is 20xx.
uint32_t PackedStamp(std::string_view date_text, std::string_view time_text);

// The header texts as the reader shows them: the text fields of MsgHeader.
struct MsgHeaderTexts {
  std::string from;
  std::string to;
  std::string subject;
  std::string date_time;
};
MsgHeaderTexts DecodeHeaderTexts(const uint8_t* header);

// The DOS stamp (date word in the high 16 bits) as it is stored: date word,
// then time word, each least significant byte first (26 Jul 1989 19:36 is
// FA 12 80 9C).
void EncodeDosStamp(uint8_t* field, uint32_t packed);
uint32_t DecodeDosStamp(const uint8_t* field);

// The number of a message file name: the part before the first "." when it is
// a valid decimal number (digits only, at most 2147483647).
bool ParseMsgNumber(std::string_view file_name, int32_t* number);

// directory (a "\" added when missing) + number + ".MSG", the spelling the
// readers ask for; the writer spells a new file's extension ".Msg".
std::string MsgFileName(std::string_view directory, int32_t number,
                        std::string_view extension = ".MSG");

// The area header numbers: every entry matching "*.MSG" of any kind counts;
// low and high from the leading digits of each name (no digits: 0).
struct MsgNumbers {
  int16_t low = 0;
  int16_t high = 0;
  uint16_t count = 0;
};
MsgNumbers collect_msg_numbers(platform::FileSystem& fs, std::string_view directory);

// The message files of a directory: plain files matching "*.MSG" whose names
// are valid numbers, sorted by number, with their names and sizes as on disk.
// One directory listing.
struct MsgFile {
  int32_t number = 0;
  std::string name;  // as it is on disk
};
std::vector<MsgFile> ListMsgFiles(platform::FileSystem& fs, std::string_view directory);

// Both from one listing of "*.MSG" (entries of any kind; the files are the
// plain ones among them), the LastRead file as it is spelled on disk (the
// entry a look-up of "LastRead" finds; empty when that is no plain file), and
// the listing's DOS code: 3 for a directory that is not there.
struct AreaListing {
  MsgNumbers numbers;
  std::vector<MsgFile> files;
  std::string last_read;
  uint16_t code = 0;
  // A writer's temporary file is there (see msg_store.h).
  bool temp_files = false;
};
// With `watch`, the listing also starts a watch on the directory from the
// same look at it (nullptr when it cannot be listed).
AreaListing ListArea(platform::FileSystem& fs, std::string_view directory,
                     std::unique_ptr<platform::DirectoryWatch>* watch = nullptr);

// The highest valid number among the plain *.MSG files, at least 1.
int32_t HighestMsgNumber(const std::vector<MsgFile>& files);

// The per-area file of last-read pointers, as the program asks for it.
inline constexpr std::string_view kLastReadFile = "LastRead";
// directory + "LastRead".
std::string LastReadName(std::string_view directory);
// ReadLastRead for a LastRead file a listing has just shown (its path on
// disk): one open, read and close. *read is false when the file could not be
// opened or read (ReadLastRead then asks again).
int32_t ReadListedLastRead(platform::FileSystem& fs, std::string_view path, int32_t user_number,
                           bool* read);
// Entry `user_number` of the LastRead file; 0 if missing, short or unreadable.
int32_t ReadLastRead(platform::FileSystem& fs, std::string_view directory, int32_t user_number);
// Stores the low 16 bits of `number` as entry `user_number`, extending the
// file with zero bytes first when it is too short.
void WriteLastRead(platform::FileSystem& fs, std::string_view directory, int32_t user_number,
                   int32_t number);

}  // namespace fido
