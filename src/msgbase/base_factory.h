// Creating a message base object from a base identifier text: "F" + a Fido area
// directory, or "H" + a three-digit board number + a Hudson base directory. The
// first character is compared upper-cased; anything else yields no object.
#pragma once

#include <memory>
#include <string_view>

#include "msgbase/message_base.h"

namespace msgbase {

// The object, with SetMsgPath not yet called; nullptr for an unknown kind (and
// for "H" while this build has no Hudson support).
std::unique_ptr<MessageBase> CreateMessageBase(std::string_view base_id);

}  // namespace msgbase
