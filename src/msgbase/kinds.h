// The numbers that name kinds of areas and mail: stored in VELTOR.DAT and
// handed to the message base objects. (The kinds of message bases, with their
// BaseType numbers, are the kinds table's: src/bases/kinds.h.)
#pragma once

#include <cstdint>

namespace msgbase {

// An area's Kind: how a reply is posted there.
enum AreaKind : uint8_t {
  kKindNone = 0,  // no mail type, no control, tear or origin lines
  kKindLocal = 1,
  kKindEchomail = 2,
  kKindNetmail = 3,
  kKindEchoNoType = 4,  // marked for export with tear and origin lines, no ID line
};

// The mail type a message base writes (SetMailType).
enum MailType : int {
  kMailLocal = 0,
  kMailEcho = 1,
  kMailNet = 2,
};

}  // namespace msgbase
