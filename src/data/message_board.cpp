/*
 * Turns raw MBOARDS.DAT and STATUS.DAT records into structs by fixed byte offsets, and builds
 * address text from the decoded numbers. The decoders take no length, so the buffer must hold a
 * full kEncodedLength bytes. Texts start with a length byte, and the capacity passed with each one
 * keeps an oversized length from running into the next field.
 */
#include "data/message_board.h"

#include "msgbase/coding.h"

namespace data {

using msgbase::DecodeFixed16;
using msgbase::DecodePString;

// Length byte at 209, text in 210 to 250: 41 characters fit before HostText1 at 251.
static_assert(MessageBoard::kHostText2Capacity == 41);
static_assert(380 + 1 + StatusRecord::kSuffixCapacity <= 858);
static_assert(858 + 1 + StatusRecord::kOriginCapacity <= StatusRecord::kEncodedLength);

MessageBoard MessageBoard::DecodeFrom(const uint8_t* r) {
  MessageBoard b;
  b.Name = DecodePString(r + 0, 64);
  b.Kind = r[65];
  b.BaseType = r[66];
  b.Board = r[67];
  b.Path = DecodePString(r + 68, 64);
  b.Origin = DecodePString(r + 133, 65);
  b.ReadFlag = r[199];
  b.WriteFlag = r[200];
  b.ReadLevel = r[201];
  b.WriteLevel = r[202];
  b.HostText2 = DecodePString(r + 209, kHostText2Capacity);
  b.HostText1 = DecodePString(r + 251, 32);
  b.OwnAddress = r[284];
  b.HostText3 = DecodePString(r + 319, 70);
  b.HostText4 = DecodePString(r + 390, 70);
  b.Group = r[463];
  b.Zone = DecodeFixed16(r + 464);
  b.Net = DecodeFixed16(r + 466);
  b.Node = DecodeFixed16(r + 468);
  b.Point = DecodeFixed16(r + 470);
  // Ends at 472 + 32 = 504, the last byte of the 505-byte record.
  b.AddressSuffix = DecodePString(r + 472, 32);
  return b;
}

StatusRecord StatusRecord::DecodeFrom(const uint8_t* r) {
  StatusRecord s;
  s.Zone = DecodeFixed16(r + 372);
  s.Net = DecodeFixed16(r + 374);
  s.Node = DecodeFixed16(r + 376);
  s.Point = DecodeFixed16(r + 378);
  s.AddressSuffix = DecodePString(r + 380, kSuffixCapacity);
  s.Origin = DecodePString(r + 858, kOriginCapacity);
  return s;
}

// The suffix is appended as it stands, so it must bring its own separator: 1, 2, 3, 4 and "@x"
// give "1:2/3.4@x".
std::string AddressText(uint16_t zone, uint16_t net, uint16_t node, uint16_t point,
                        const std::string& suffix) {
  std::string t = std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node);
  if (point != 0) t += "." + std::to_string(point);
  return t + suffix;
}

}  // namespace data
