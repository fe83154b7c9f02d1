// A base identifier: which message base a message lives in. Its text form is
// "F" + a Fido area directory, or "H" + a three-digit board number + a Hudson
// base directory (the first letter in either case). It is parsed once and
// carried as a value; Text() gives the text back for MSGTMP and the logs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace msgbase {

struct BaseId {
  enum class Kind : char { kFido = 'F', kHudson = 'H' };

  Kind kind = Kind::kFido;
  uint8_t board = 0;      // Hudson only
  std::string directory;  // as given, without a backslash added

  static BaseId Fido(std::string_view directory);
  static BaseId Hudson(uint8_t board, std::string_view directory);
  // False for an empty text, another first letter, or an "H" text without
  // its three board digits.
  static bool Parse(std::string_view text, BaseId* out);
  std::string Text() const;
  // What the base object's SetMsgPath takes: the directory, for Hudson after
  // the board number in three digits.
  std::string Location() const;

  bool operator==(const BaseId&) const = default;
};

}  // namespace msgbase
