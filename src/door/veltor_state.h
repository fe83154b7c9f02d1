// The door's state for one call: the kit, and everything the commands, scans,
// readers and the reply composer share while the door runs.
#pragma once

#include <cstdint>
#include <string>

#include "data/area_record.h"
#include "data/config.h"
#include "data/user_record.h"
#include "doorio/door_kit.h"
#include "doorio/prompts.h"
#include "msgbase/net_address.h"

namespace door {

// What a reader leaves for the reply composer.
struct ReaderKept {
  std::string sender;        // FromName, up to 36
  std::string addressee;     // ToName, up to 36
  std::string subject;       // up to 72; the composer changes it in place
  std::string date_text;     // DateTime, up to 20
  std::string quote_header;  // " *** Quoting ... ***"
  std::string reply_to_name; // a copy of the sender
  uint8_t hudson_board = 0;  // board of a Hudson message answered
  // The answered message's origin address (zone from INTL, point from FMPT,
  // net/node from the header), so a netmail reply goes back to its writer.
  msgbase::NetAddress answered_origin;
};

struct Veltor {
  explicit Veltor(doorio::DoorKit& k) : kit(k) {}
  doorio::DoorKit& kit;

  std::string start_dir;     // current directory at start-up
  char command_key = ' ';
  bool quit_flag = false;
  bool skip_area_flag = false;
  bool user_found = false;
  std::string other_name;
  std::string search_text;

  data::ConfigPaths config;
  int16_t hudson_base_count = 0;

  data::AreaRecord area;      // the current area record
  uint8_t area_index = 0;

  data::UserRecord user;      // the caller's record after find_caller
  doorio::ColourTable colours{};

  ReaderKept kept;
  bool reply_quoted = false;  // ReplyText's quoted flag, lowered at start-up
};

// A sender or addressee as this caller may see it: a name that starts with "@"
// is anonymous, shown as "Anonymous" below level 200 and without its "@",
// proper-cased, from level 200 on.
inline std::string shown_name(const Veltor& v, const std::string& name) {
  if (name.empty() || name.front() != '@') return name;
  if (v.kit.state.security_level < 200) return "Anonymous";
  return doorio::door_proper_case(name.substr(1));
}

}  // namespace door
