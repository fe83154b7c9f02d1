// The door's use of the host's files for one call: VELTOR.CFG, the caller in
// USER.LST and the posting counter. A file the call cannot do without ends the
// door, with its text to the caller and a line in the log.
#pragma once

#include <cstdint>
#include <string>

#include "data/config.h"
#include "doorio/door_kit.h"
#include "session/veltor.h"

namespace session {

// Reads VELTOR.CFG from the start directory into the set-up's directories and
// base count, and gives the whole file back. Not openable: logs and ends with
// code 0; line 4 not a number: run-time failure 106.
data::ConfigText load_config(doorio::DoorKit& kit, Setup& setup);
// load_config, then a log line for each unmapped drive the directories name.
void read_config(doorio::DoorKit& kit, Setup& setup);
// Finds the caller of the drop file in USER.LST, or ends the door.
void find_caller(doorio::DoorKit& kit, const Setup& setup, Caller& caller);
// The caller's colours for the colour codes; silent when USER.LST is missing.
void read_caller_colours(doorio::DoorKit& kit, const Setup& setup, Caller& caller);
// Adds 1 to the caller's public-message count in USER.LST.
void count_posted_reply(doorio::DoorKit& kit, const Setup& setup, Caller& caller);
// Logs a set-up fault of an area or a base once a call; `key` tells it from
// the others.
void log_fault_once(doorio::DoorKit& kit, Setup& setup, const std::string& key,
                    const std::string& text);
// The access rule: level at least `level` and flag "@" or held.
bool may_access(int security_level, const data::UserRecord& user, uint8_t level, char flag);

}  // namespace session
