// USER.LST (585-byte records) and the caller's fields the door keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace data {

constexpr size_t kUserRecordLength = 585;
// The location texts have no size of their own: each takes at most the room up
// to the next field (FromText1 at 74 before 198, FromText2 at 232 before 452).
constexpr size_t kFromText1Capacity = 198 - 74 - 1;
constexpr size_t kFromText2Capacity = 452 - 232 - 1;
// The public-message counter that count_posted_reply raises.
constexpr size_t kPublicPostsOffset = 468;

// The 6-byte (48-bit) real of the host's files.
double DecodeReal48(const uint8_t* p);
void EncodeReal48(uint8_t* p, double value);

struct UserRecord {
  std::string Handle;                 // string[36] at 0
  std::string FullName;               // string[36] at 37
  std::string FromText1;              // string at 74
  uint16_t LastCallDate = 0;          // 198, packed date
  std::string FromText2;              // string at 232
  double UploadK = 0;                 // 452, real48
  double DownloadK = 0;               // 458, real48
  int16_t UserNumber = 0;             // 464
  uint16_t PrivatePosts = 0;          // 466
  uint16_t PublicPosts = 0;           // 468
  uint16_t FeedbackPosts = 0;         // 470
  int16_t Calls = 0;                  // 472
  int16_t Uploads = 0;                // 474
  int16_t Downloads = 0;              // 476
  uint8_t FileLevel = 0;              // 498
  uint8_t CallsToday = 0;             // 502
  uint32_t FlagLetters = 0;           // 509, bit k = character 64 + k
  std::array<uint8_t, 10> Colours{};  // 559

  static UserRecord DecodeFrom(const uint8_t* record);
  // Writes the fields above into an existing record buffer (others untouched).
  void EncodeInto(uint8_t* record) const;
  // True if the flag letters hold the character (bit k = character 64 + k).
  bool HasFlag(char letter) const;

  // The counter a posted reply raises, read and changed in a stored record
  // without touching any other byte of it.
  static uint16_t PublicPostsIn(const uint8_t* record);
  static void StorePublicPosts(uint8_t* record, uint16_t posts);
};

}  // namespace data
