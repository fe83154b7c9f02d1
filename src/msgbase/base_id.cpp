/*
 * Converts base identifiers between text and value; Text puts the upper-case kind letter before
 * Location, so "h007X" parses and comes back as "H007X".
 */
#include "msgbase/base_id.h"

#include "platform/text.h"

namespace msgbase {

BaseId BaseId::Fido(std::string_view directory) {
  BaseId id;
  id.kind = Kind::kFido;
  id.directory = std::string(directory);
  return id;
}

BaseId BaseId::Hudson(uint8_t board, std::string_view directory) {
  BaseId id;
  id.kind = Kind::kHudson;
  id.board = board;
  id.directory = std::string(directory);
  return id;
}

// Leaves *out untouched whenever it returns false.
bool BaseId::Parse(std::string_view text, BaseId* out) {
  if (text.empty()) return false;
  const char kind = text.front();
  if (kind == 'F' || kind == 'f') {
    *out = Fido(text.substr(1));
    return true;
  }
  if (kind == 'H' || kind == 'h') {
    // Guarantees the three digit reads and substr(4) stay in range; an empty directory still
    // passes.
    if (text.size() < 4) return false;
    int board = 0;
    for (size_t i = 1; i < 4; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      board = board * 10 + (text[i] - '0');
    }
    // Three digits reach 999, but board is a uint8_t: unchecked, 256 would wrap to 0.
    if (board > 255) return false;
    *out = Hudson(static_cast<uint8_t>(board), text.substr(4));
    return true;
  }
  return false;
}

std::string BaseId::Location() const {
  if (kind == Kind::kHudson) return platform::ThreeDigits(board) + directory;
  return directory;
}

std::string BaseId::Text() const { return std::string(1, static_cast<char>(kind)) + Location(); }

}  // namespace msgbase
