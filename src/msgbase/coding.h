// Little-endian (and the Fido stamps' big-endian) field access, byte by byte,
// and length-prefixed string fields. Stored records are never cast to structs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {

inline uint16_t DecodeFixed16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint32_t DecodeBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline void EncodeBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A string[capacity] field: a length byte then `capacity` character bytes.
// A length byte larger than the capacity reads as the capacity, so nothing past
// the field is ever read.
inline std::string DecodePString(const uint8_t* field, size_t capacity) {
  size_t len = field[0];
  if (len > capacity) len = capacity;
  return std::string(reinterpret_cast<const char*>(field + 1), len);
}
// Writes the length byte and characters (cut to the capacity); the bytes after
// the new length are left as they were.
inline void EncodePString(uint8_t* field, size_t capacity, std::string_view text) {
  size_t len = text.size() < capacity ? text.size() : capacity;
  if (len > 255) len = 255;
  field[0] = static_cast<uint8_t>(len);
  for (size_t i = 0; i < len; ++i) field[1 + i] = static_cast<uint8_t>(text[i]);
}
// A NUL-terminated text inside a fixed field of `width` bytes, at most max_chars.
inline std::string DecodeCString(const uint8_t* field, size_t width, size_t max_chars) {
  size_t n = 0;
  size_t limit = width < max_chars ? width : max_chars;
  while (n < limit && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace msgbase
