/*
 * Converts between a 652-byte record and an AreaRecord using fixed byte offsets. DecodeFrom and
 * EncodeInto must agree on each offset and capacity, or fields written by one come back wrong from
 * the other. The caller supplies a buffer of at least the full record length.
 */
#include "data/area_record.h"

#include "msgbase/coding.h"

namespace data {

using msgbase::DecodePString;
using msgbase::EncodePString;

AreaRecord AreaRecord::DecodeFrom(const uint8_t* r) {
  AreaRecord a;
  // A capacity of 64 takes 65 bytes with the length byte, so Kind follows at 65.
  a.Name = DecodePString(r + 0, 64);
  a.Kind = r[65];
  a.BaseType = r[66];
  a.Origin = DecodePString(r + 67, 65);
  a.HostText1 = DecodePString(r + 133, 32);
  a.Address = DecodePString(r + 166, 255);
  a.Board = r[422];
  a.Path = DecodePString(r + 423, 64);
  a.ReadFlag = static_cast<char>(r[488]);
  a.ReadLevel = r[489];
  a.WriteFlag = static_cast<char>(r[490]);
  a.WriteLevel = r[491];
  a.HostText2 = DecodePString(r + 492, 16);
  a.Group = r[509];
  a.HostText3 = DecodePString(r + 510, 70);
  a.HostText4 = DecodePString(r + 581, 70);
  return a;
}

uint8_t AreaRecord::BoardIn(const uint8_t* r) { return r[422]; }

std::string AreaRecord::PathIn(const uint8_t* r) { return DecodePString(r + 423, 64); }

void AreaRecord::EncodeInto(uint8_t* r) const {
  EncodePString(r + 0, 64, Name);
  r[65] = Kind;
  r[66] = BaseType;
  EncodePString(r + 67, 65, Origin);
  EncodePString(r + 133, 32, HostText1);
  EncodePString(r + 166, 255, Address);
  r[422] = Board;
  EncodePString(r + 423, 64, Path);
  r[488] = static_cast<uint8_t>(ReadFlag);
  r[489] = ReadLevel;
  r[490] = static_cast<uint8_t>(WriteFlag);
  r[491] = WriteLevel;
  EncodePString(r + 492, 16, HostText2);
  r[509] = Group;
  EncodePString(r + 510, 70, HostText3);
  // This string ends the record exactly: 581 + 1 + 70 = 652.
  EncodePString(r + 581, 70, HostText4);
}

}  // namespace data
