// Code page 437 out as UTF-8, UTF-8 in as code page 437.
#include "doorio/utf8_line.h"

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace doorio {

bool Utf8Line::output_utf8() const {
  return forced_ || inner_.CharsetIsUtf8() || (local_ && local_output_utf8_);
}

bool Utf8Line::input_utf8() const {
  return forced_ || inner_.CharsetIsUtf8() || (local_ && local_input_utf8_);
}

bool Utf8Line::Write(const char* data, size_t size) {
  if (!output_utf8()) return inner_.Write(data, size);
  const std::string text = platform::Cp437ToUtf8(std::string_view(data, size));
  return inner_.Write(text.data(), text.size());
}

LineEvent Utf8Line::ReadByte(int timeout_ms, unsigned char* byte) {
  if (pending_ >= 0) {
    *byte = static_cast<unsigned char>(pending_);
    pending_ = -1;
  } else {
    const LineEvent event = inner_.ReadByte(timeout_ms, byte);
    if (event != LineEvent::kByte) return event;
  }
  if (*byte < 0x80 || !input_utf8()) return LineEvent::kByte;
  // A character's bytes arrive together; one that is cut short, or a byte
  // that starts none, is a "?".
  const unsigned char lead = *byte;
  const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  std::string bytes(1, static_cast<char>(lead));
  for (int i = 1; i < length; ++i) {
    unsigned char next = 0;
    if (inner_.ReadByte(kSequenceGraceMs, &next) != LineEvent::kByte) break;
    if ((next & 0xC0) != 0x80) {
      pending_ = next;  // no part of it: a key of its own
      break;
    }
    bytes += static_cast<char>(next);
  }
  const std::string cp437 = platform::Utf8ToCp437(bytes);
  *byte = cp437.size() == 1 ? static_cast<unsigned char>(cp437[0]) : '?';
  return LineEvent::kByte;
}

}  // namespace doorio
