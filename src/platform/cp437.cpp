/*
 * Translates between code page 437 bytes and UTF-8 in both directions through one pair of tables.
 * Output goes straight from byte to table entry to UTF-8; input is decoded to a code point first
 * and then searched for in the upper table. Streams and screen cells differ in the control bytes:
 * a stream passes them on, a cell draws them as glyphs. No state is kept between calls, so a
 * character split over two calls is not joined.
 */
#include "platform/cp437.h"

#include <cstdlib>

#include "platform/text.h"

namespace platform {

namespace {

// Code page 437 code points for bytes 0-31 (as glyphs) and 127-255.
const char16_t kCp437Low[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Indexed by byte minus 127, so entry 0 is byte 127 and entry 128 is byte 255.
const char16_t kCp437High[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB,
    0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3,
    0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB,
    0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E,
    0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565,
    0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590,
    0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9,
    0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Three bytes are the longest form written here, enough for code points up to 0xFFFF and so
    // for both tables: 0x2500 becomes E2 94 80.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The code page 437 byte of a character typed on a UTF-8 terminal: ASCII as
// it is, the characters of the upper half as their bytes, "?" for any other.
unsigned char Cp437FromCodePoint(char32_t cp) {
  if (cp < 128) return static_cast<unsigned char>(cp);
  // Byte 127 (the house glyph) stays out: typed, 127 is an erase key.
  // A no-break space is a blank: its byte 255 would read as a telnet command.
  if (cp == 0xA0) return ' ';
  // A table entry's place gives the byte back: 0x00E9 stands at index 3, so the result is 130.
  for (int c = 128; c < 255; ++c) {
    if (kCp437High[c - 127] == cp) return static_cast<unsigned char>(c);
  }
  return '?';
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 128) {
      out += ch;
    } else {
      AppendUtf8(out, kCp437High[c - 127]);
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Length 0 marks a byte that cannot begin a character: a continuation byte (80 to BF), C0, C1,
    // or F5 and above. Each such byte gives its own "?".
    size_t length = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (length == 0) {
      out += '?';
      ++i;
      continue;
    }
    // The mask drops the length bits of the lead byte: 0x7F >> 2 is 0x1F, which leaves the five
    // data bits of a two-byte form.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    size_t j = 1;
    for (; j < length && i + j < text.size(); ++j) {
      unsigned char c = static_cast<unsigned char>(text[i + j]);
      if ((c & 0xC0) != 0x80) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    out += static_cast<char>(j == length ? Cp437FromCodePoint(cp) : '?');
    // Moves past only the bytes that were accepted, so the byte that broke a sequence is read
    // again as a new lead. j is at least 1, so the loop always advances.
    i += j;
  }
  return out;
}

void AppendCp437Glyph(std::string& out, unsigned char c) {
  if (c < 32) {
    AppendUtf8(out, c == 0 ? U' ' : static_cast<char32_t>(kCp437Low[c]));
  } else if (c < 127) {
    out += static_cast<char>(c);
  } else {
    AppendUtf8(out, kCp437High[c - 127]);
  }
}

bool LocaleIsUtf8() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C gives
    // false even if LANG names UTF-8.
    if (v != nullptr && *v != '\0') {
      value = v;
      break;
    }
  }
  if (value == nullptr) return false;
  std::string text(value);
  for (char& c : text) c = LowerAscii(c);
  return text.find("utf-8") != std::string::npos || text.find("utf8") != std::string::npos;
}

}  // namespace platform
