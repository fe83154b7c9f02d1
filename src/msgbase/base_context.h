// What a kind of message base is made with: the file system, and the door-wide
// options a kind's objects take (none yet; a new one goes here, and the kinds
// whose objects use it take the context in their constructor).
#pragma once

#include "platform/file_system.h"

namespace msgbase {

struct BaseContext {
  platform::FileSystem& fs;
};

}  // namespace msgbase
