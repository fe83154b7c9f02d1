// The door's state for one call, in the pieces the routines use: where the
// door runs and what VELTOR.CFG says, the caller, the current area, what a
// reader keeps for the reply, and the scan in progress. Veltor holds each of
// them as a member beside the kit; a routine takes the pieces it uses, and
// only the door's own commands take the whole.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "data/area_record.h"
#include "data/config.h"
#include "data/user_record.h"
#include "doorio/door_kit.h"
#include "doorio/prompts.h"
#include "msgbase/base_context.h"
#include "msgbase/base_id.h"
#include "msgbase/net_address.h"
#include "msgbase/toss_lock.h"
#include "session/lock_waiter.h"

namespace session {

// Where the door runs, and the directories and Hudson base count of
// VELTOR.CFG (read again before every menu command).
struct Setup {
  std::string start_dir;  // current directory at start-up
  data::ConfigPaths config;
  int16_t hudson_base_count = 0;
  // Unmapped drives of VELTOR.CFG already logged during this call.
  std::string drives_logged;
  // Set-up faults of areas and bases already logged during this call.
  std::set<std::string> faults_logged;
  // --toss-lock: the lock the doors share with the sysop's tosser before
  // they write into an area whose tosser takes no lock of its own.
  msgbase::TossLockOption toss_lock;
  // How a write waiting for it tells the caller and waits (the call's own).
  msgbase::LockWaiter* lock_waiter = nullptr;
};

// The caller as USER.LST and the main menu know him.
struct Caller {
  data::UserRecord user;  // the caller's record after find_caller
  doorio::ColourTable colours{};
  bool user_found = false;
  std::string other_name;  // the alternate name set with O
};

// The current area record, and its place in VELTOR.DAT after lookup_area.
struct CurrentArea {
  data::AreaRecord area;
  uint8_t area_index = 0;
  // The record is one of VELTOR.DAT: false after a lookup that found none (the
  // record is then empty), and such an area is neither read nor replied in.
  bool area_listed = false;
};

// What a reader leaves for the reply composer.
struct ReaderKept {
  std::string sender;         // FromName, up to 36
  std::string addressee;      // ToName, up to 36
  std::string subject;        // up to 72; the composer changes it in place
  std::string date_text;      // DateTime, up to 20
  std::string quote_header;   // " *** Quoting ... ***"
  std::string reply_to_name;  // a copy of the sender
  // The base the answered message lives in: where the reply is stored.
  msgbase::BaseId base;
  // The answered message's origin address (zone from INTL, point from FMPT,
  // net/node from the header), so a netmail reply goes back to its writer.
  msgbase::NetAddress answered_origin;
  // The answered message's MSGID (the text after "MSGID: " of its control
  // line), which the reply names on its REPLY line; empty when it has none.
  std::string answered_msgid;
  bool reply_quoted = false;  // ReplyText's quoted flag of the last reply, lowered at start-up
};

// The command and scan in progress.
struct ScanState {
  char command_key = ' ';
  bool quit_flag = false;
  bool skip_area_flag = false;
  std::string search_text;  // the name or subject of N and S
};

struct Veltor {
  explicit Veltor(doorio::DoorKit& k) : kit(k), lock_waiter(k) { setup.lock_waiter = &lock_waiter; }
  Veltor(const Veltor&) = delete;
  Veltor& operator=(const Veltor&) = delete;
  doorio::DoorKit& kit;
  KitLockWaiter lock_waiter;
  Setup setup;
  Caller caller;
  CurrentArea current;
  ScanState scan;
  ReaderKept kept;
};

// The context the door's base objects are made with: the kit's file system,
// and the set-up's toss lock with its waiter.
msgbase::BaseContext base_context(doorio::DoorKit& kit, const Setup& setup);

// A sender or addressee as a caller of this level may see it: a name that
// starts with "@" is anonymous, shown as "Anonymous" below level 200 and
// without its "@", proper-cased, from level 200 on.
std::string shown_name(int security_level, const std::string& name);

// The node's own work file MSGTMP in the work directory: "MSGTMP." and the
// node, as every node of the BBS shares the work directory.
std::string msgtmp_path(const Setup& setup, std::string_view node);

}  // namespace session
