/*
 * Converts USER.LST records to and from UserRecord, including the host's 6-byte reals. DecodeFrom
 * and EncodeInto share one set of offsets and must be changed together; neither checks the buffer,
 * which must hold kUserRecordLength bytes. For the public post counter alone, PublicPostsIn and
 * StorePublicPosts work on its two bytes, so the record need not be decoded and encoded again.
 */
#include "data/user_record.h"

#include <cmath>

#include "msgbase/coding.h"

namespace data {

using msgbase::DecodeFixed16;
using msgbase::DecodeFixed32;
using msgbase::DecodePString;
using msgbase::EncodeFixed16;
using msgbase::EncodeFixed32;
using msgbase::EncodePString;

// The value is (1 + fraction) * 2^(exponent - 129). With 0x84 in byte 0, 0x20 in byte 5 and zeros
// between, the fraction is 32/128 = 0.25 and the power 3, so the result is 10.
double DecodeReal48(const uint8_t* p) {
  if (p[0] == 0) return 0.0;
  // 39 bits of fraction: bytes 1 to 5, least significant first, without the
  // sign bit (bit 7 of byte 5).
  uint64_t fraction = 0;
  for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | p[i];
  const bool negative = (fraction >> 39) & 1;
  fraction &= (uint64_t{1} << 39) - 1;
  double mantissa = 1.0 + std::ldexp(static_cast<double>(fraction), -39);
  double value = std::ldexp(mantissa, static_cast<int>(p[0]) - 129);
  return negative ? -value : value;
}

// The inverse of DecodeReal48. Clearing all six bytes first lets zero, infinities, NaN and values
// too small for the format return early as 0. For 10, frexp gives 0.625 and 4, so the exponent
// byte is 4 - 1 + 129 = 132 and the fraction 0.25 * 2^39.
void EncodeReal48(uint8_t* p, double value) {
  for (int i = 0; i < 6; ++i) p[i] = 0;
  if (value == 0.0 || !std::isfinite(value)) return;
  const bool negative = value < 0;
  int exp = 0;
  double m = std::frexp(std::fabs(value), &exp);  // m in [0.5, 1)
  // value = (2m) * 2^(exp - 1): the implicit leading 1 is in 2m.
  double frac = (2.0 * m - 1.0) * std::ldexp(1.0, 39);
  // A double carries 52 fraction bits and this format 39, so rounding can reach 2^39 itself, which
  // no longer fits.
  uint64_t fraction = static_cast<uint64_t>(std::llround(frac));
  int biased = exp - 1 + 129;
  if (fraction >> 39) {  // rounded up to the next power of two
    fraction = 0;
    ++biased;
  }
  if (biased <= 0) return;  // too small for the format: 0
  if (biased > 255) {       // too large: the largest value
    biased = 255;
    fraction = (uint64_t{1} << 39) - 1;
  }
  p[0] = static_cast<uint8_t>(biased);
  // The sign goes in last: set earlier, bit 39 would look like the rounding overflow tested above.
  if (negative) fraction |= uint64_t{1} << 39;
  for (int i = 1; i <= 5; ++i) {
    p[i] = static_cast<uint8_t>(fraction);
    fraction >>= 8;
  }
}

uint16_t UserRecord::PublicPostsIn(const uint8_t* record) {
  return msgbase::DecodeFixed16(record + kPublicPostsOffset);
}

void UserRecord::StorePublicPosts(uint8_t* record, uint16_t posts) {
  msgbase::EncodeFixed16(record + kPublicPostsOffset, posts);
}

UserRecord UserRecord::DecodeFrom(const uint8_t* r) {
  UserRecord u;
  u.Handle = DecodePString(r + 0, 36);
  u.FullName = DecodePString(r + 37, 36);
  u.FromText1 = DecodePString(r + 74, kFromText1Capacity);
  u.LastCallDate = DecodeFixed16(r + 198);
  u.FromText2 = DecodePString(r + 232, kFromText2Capacity);
  u.UploadK = DecodeReal48(r + 452);
  u.DownloadK = DecodeReal48(r + 458);
  u.UserNumber = static_cast<int16_t>(DecodeFixed16(r + 464));
  u.PrivatePosts = DecodeFixed16(r + 466);
  u.PublicPosts = DecodeFixed16(r + 468);
  u.FeedbackPosts = DecodeFixed16(r + 470);
  u.Calls = static_cast<int16_t>(DecodeFixed16(r + 472));
  u.Uploads = static_cast<int16_t>(DecodeFixed16(r + 474));
  u.Downloads = static_cast<int16_t>(DecodeFixed16(r + 476));
  u.FileLevel = r[498];
  u.CallsToday = r[502];
  u.FlagLetters = DecodeFixed32(r + 509);
  for (size_t i = 0; i < u.Colours.size(); ++i) u.Colours[i] = r[559 + i];
  return u;
}

void UserRecord::EncodeInto(uint8_t* r) const {
  EncodePString(r + 0, 36, Handle);
  EncodePString(r + 37, 36, FullName);
  EncodePString(r + 74, kFromText1Capacity, FromText1);
  EncodeFixed16(r + 198, LastCallDate);
  EncodePString(r + 232, kFromText2Capacity, FromText2);
  EncodeReal48(r + 452, UploadK);
  EncodeReal48(r + 458, DownloadK);
  EncodeFixed16(r + 464, static_cast<uint16_t>(UserNumber));
  EncodeFixed16(r + 466, PrivatePosts);
  EncodeFixed16(r + 468, PublicPosts);
  EncodeFixed16(r + 470, FeedbackPosts);
  EncodeFixed16(r + 472, static_cast<uint16_t>(Calls));
  EncodeFixed16(r + 474, static_cast<uint16_t>(Uploads));
  EncodeFixed16(r + 476, static_cast<uint16_t>(Downloads));
  r[498] = FileLevel;
  r[502] = CallsToday;
  EncodeFixed32(r + 509, FlagLetters);
  for (size_t i = 0; i < Colours.size(); ++i) r[559 + i] = Colours[i];
}

// '@' is bit 0, 'A' bit 1 and '_' bit 31. Characters outside that range, such as 'a' at 33, count
// as not held, and the check also keeps the shift within the 32 bits.
bool UserRecord::HasFlag(char letter) const {
  const int k = static_cast<unsigned char>(letter) - 64;
  if (k < 0 || k > 31) return false;
  return (FlagLetters >> k) & 1;
}

}  // namespace data
