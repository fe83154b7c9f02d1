// A base identifier: which message base a message lives in, as a kind's
// letter and the location its base object's SetMsgPath takes. Its text form
// is the letter followed by the location ("FC:\MSGS\LOCAL\" for a Fido area,
// "H003C:\HUDSON\" for board 3 of a Hudson base). The letters, and what a
// location holds for each kind, are the kinds table's (src/bases/); it
// parses the text form and makes the object.
#pragma once

#include <string>

namespace msgbase {

struct BaseId {
  char kind = 0;         // the kind's letter in capitals; 0 for no base
  std::string location;  // what SetMsgPath takes, as given

  // The letter and the location, for MSGTMP and the logs.
  std::string Text() const;

  bool operator==(const BaseId&) const = default;
};

}  // namespace msgbase
