// The host's message boards, MBOARDS.DAT (505-byte records, in the host's
// board order), and its BBS-wide defaults, STATUS.DAT (one 6253-byte record):
// the fields zark turns into VELTOR.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace data {

struct MessageBoard {
  static constexpr size_t kEncodedLength = 505;
  // The text at 209 has no size of its own: at most the room up to 251.
  static constexpr size_t kHostText2Capacity = 251 - 209 - 1;

  std::string Name;           // string[64] at 0
  uint8_t Kind = 0;           // 65
  uint8_t BaseType = 0;       // 66
  uint8_t Board = 0;          // 67
  std::string Path;           // string[64] at 68
  std::string Origin;         // string[65] at 133; empty = the BBS default
  uint8_t ReadFlag = '@';     // 199
  uint8_t WriteFlag = '@';    // 200
  uint8_t ReadLevel = 0;      // 201
  uint8_t WriteLevel = 0;     // 202
  std::string HostText2;      // string at 209 (whole, not yet cut to 16)
  std::string HostText1;      // string[32] at 251
  uint8_t OwnAddress = 0;     // 284: not 0 = the address below, else the default
  std::string HostText3;      // string[70] at 319
  std::string HostText4;      // string[70] at 390
  uint8_t Group = 0;          // 463
  uint16_t Zone = 0;          // 464
  uint16_t Net = 0;           // 466
  uint16_t Node = 0;          // 468
  uint16_t Point = 0;         // 470
  std::string AddressSuffix;  // string[32] at 472

  static MessageBoard DecodeFrom(const uint8_t* record);
};

struct StatusRecord {
  static constexpr size_t kEncodedLength = 6253;
  // Neither text has a size of its own: the suffix runs at most up to the
  // origin line, the origin line at most to the record end (both <= 255).
  static constexpr size_t kSuffixCapacity = 255;
  static constexpr size_t kOriginCapacity = 255;

  uint16_t Zone = 0;          // 372
  uint16_t Net = 0;           // 374
  uint16_t Node = 0;          // 376
  uint16_t Point = 0;         // 378
  std::string AddressSuffix;  // string at 380
  std::string Origin;         // string at 858

  static StatusRecord DecodeFrom(const uint8_t* record);
};

// zone ":" net "/" node, "." point when the point is not 0, then the suffix;
// the numbers unsigned decimal.
std::string AddressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point,
                        const std::string& suffix);

}  // namespace data
