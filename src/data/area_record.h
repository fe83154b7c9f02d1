// VELTOR.DAT: one 652-byte AreaRecord per message board, no header.
#pragma once

#include <cstdint>
#include <string>

namespace data {

struct AreaRecord {
  static constexpr size_t kEncodedLength = 652;

  std::string Name;        // string[64] at 0
  uint8_t Kind = 0;        // 65: 0 none, 1 local, 2 echomail, 3 netmail, 4 echo w/o type
  uint8_t BaseType = 0;    // 66: the kind of base (src/bases/kinds.h); 0 none
  std::string Origin;      // string[65] at 67
  std::string HostText1;   // string[32] at 133
  std::string Address;     // string[255] at 166
  uint8_t Board = 0;       // 422
  std::string Path;        // string[64] at 423
  char ReadFlag = '@';     // 488
  uint8_t ReadLevel = 0;   // 489
  char WriteFlag = '@';    // 490
  uint8_t WriteLevel = 0;  // 491
  std::string HostText2;   // string[16] at 492
  uint8_t Group = 0;       // 509
  std::string HostText3;   // string[70] at 510
  std::string HostText4;   // string[70] at 581

  // Decodes a whole record (string fields never read past their capacity).
  static AreaRecord DecodeFrom(const uint8_t* record);
  // The Board and the Path of a record, without the rest.
  static uint8_t BoardIn(const uint8_t* record);
  static std::string PathIn(const uint8_t* record);
  // Writes every field into an existing 652-byte buffer; the bytes after each
  // string's new length keep what the buffer held.
  void EncodeInto(uint8_t* record) const;
};

}  // namespace data
