// The one place that knows every kind of message base: a base identifier
// becomes the object that reads and writes that kind.
#pragma once

#include <memory>

#include "msgbase/base_id.h"
#include "msgbase/message_base.h"
#include "platform/file_system.h"

namespace bases {

// The object, with SetMsgPath not yet called; nullptr for a kind this build
// cannot open (every kind of base identifier has one).
std::unique_ptr<msgbase::MessageBase> CreateMessageBase(platform::FileSystem& fs,
                                                        const msgbase::BaseId& id);

}  // namespace bases
