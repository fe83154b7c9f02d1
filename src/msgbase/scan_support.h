// What the scans and readers ask of every kind of message base beside its 85
// operations: how an addressee is compared with the names looked for, the
// numbers of an area's header, and the texts of a message's header screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace msgbase {

// How a search compares a message's addressee with a name.
enum class NameMatch {
  kExact,       // byte for byte
  kIgnoreCase,  // A-Z as a-z, every other byte as it is
};

// The addressee is one of the names; an empty name matches nothing (not even
// an empty addressee).
bool NameMatches(std::string_view addressee, const std::vector<std::string>& names,
                 NameMatch match);

// What a scan shows above an area's messages, from one look at the area.
struct AreaNumbers {
  int32_t low = 0;    // the lowest message number; 0 in an empty area
  int32_t high = 0;   // the highest; 0 in an empty area
  int32_t count = 0;  // the messages
  // 0, or the DOS code that says why the area's storage could not be looked
  // at: 3 when it is not there (its directory, its files, its drive).
  uint16_t code = 0;
};

// A message's header as a reader shows it and keeps it for the reply.
struct HeaderTexts {
  std::string from;
  std::string to;
  std::string subject;
  // When it was written, as the message holds it for showing.
  std::string date_time;
};

}  // namespace msgbase
