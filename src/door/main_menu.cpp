// The main menu: the configuration, the caller lookup on the first call, the
// menu screen, one command key and its command.
#include "door/main_menu.h"

#include <string>

#include "data/config.h"
#include "door/startup.h"
#include "doorio/colours.h"
#include "doorio/prompts.h"
#include "platform/run_error.h"
#include "platform/version.h"
#include "readers/scan_table.h"
#include "services/new_files.h"
#include "services/user_info.h"
#include "session/host_files.h"

namespace door {

namespace {

using doorio::print_centred_line;
using doorio::print_line;
using doorio::print_text;

// VELTOR in block letters (219 full, 220 lower half, 223 upper half), one
// colour per line.
const char* const kTitle[4] = {
    ("\xDB   \xDB \xDB\xDF\xDF\xDF\xDF \xDB     \xDF\xDF\xDB\xDF\xDF \xDC\xDF\xDF\xDF\xDC "
     "\xDB\xDF\xDF\xDF\xDC"),
    "\xDB   \xDB \xDB\xDC\xDC\xDC  \xDB       \xDB   \xDB   \xDB \xDB\xDC\xDC\xDC\xDF",
    "\xDF\xDC \xDC\xDF \xDB     \xDB       \xDB   \xDB   \xDB \xDB  \xDF\xDC",
    "  \xDF   \xDF\xDF\xDF\xDF\xDF \xDF\xDF\xDF\xDF\xDF   \xDF    \xDF\xDF\xDF  \xDF   \xDF",
};
// Runs parallel to kTitle: DrawMenu uses one index for both, so the two arrays must keep the same
// length.
const uint8_t kTitleColours[4] = {doorio::kBlue, doorio::kLightBlue, doorio::kLightCyan,
                                  doorio::kWhite};

// The key is printed in brackets in its own colour and `rest` follows directly, so 'D' and
// "etailed Search " read as "(D)etailed Search". Each `rest` is padded to 15 characters to keep
// the dashes in one column.
struct MenuEntry {
  char key;
  const char* rest;
  const char* description;
  bool sysop_only;
};

// This table only draws the menu. Which keys are accepted is decided by the strings in main_menu,
// and what they do by the switch in Dispatch, so a new command has to be added there as well.
const MenuEntry kEntries[] = {
    {'A', " Quick Search  ", " Checks from the last message you read.", false},
    {'D', "etailed Search ", " Checks ALL messages from #1 on up.", false},
    {'N', "ame Search     ", " Checks ALL messages for specified name.", true},
    {'S', "ubject Search  ", " Checks ALL messages for specifed subject.", true},
    {'F', "ile Search     ", " Checks File Area for New Files.", false},
    {'O', "ther name      ", " Adds an alternate name to scan for.", false},
    {'Y', "our user info  ", " Shows your BBS User data.", false},
};

// Strictly above 200: level 201 sees the sysop entries, level 200 does not.
bool SysopLevel(const session::Veltor& v) { return v.kit.state.security_level > 200; }

// Runs before every command, so an edited VELTOR.CFG takes effect without a new call. A missing
// file ends the program with the normal exit code, because the menu cannot go on without its
// directories.
void ReadConfiguration(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
  if (!kit.door_file_exists(data::WithTrailingBackslash(v.setup.start_dir) + "veltor.cfg")) {
    // Logged before the key prompt, so the fault is on record even if the call ends while the
    // prompt is waiting.
    kit.door_log("VELTOR.CFG not found in the start directory " + v.setup.start_dir);
    kit.door_write_line(
        doorio::kBlack, doorio::kYellow, 1,
        "Tell " + kit.state.sysop_name + " that the config file is wrong or missing!");
    kit.door_newline();
    kit.door_write_line(doorio::kBlack, doorio::kYellow, 1, "VELTOR.CFG not found!");
    doorio::press_any_key(kit);
    platform::EndProgram(doorio::kExitNormal);
  }
  // Fills v.setup, which the caller lookup and the scans work from. A fourth line that is not a
  // number ends the call in here with run-time failure 106.
  session::read_config(v.kit, v.setup);
}

// Only draws; main_menu reads the key afterwards. It needs v.caller.user to be filled already,
// since the prompt addresses the caller by name.
void DrawMenu(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
  kit.door_clear_screen();
  for (int i = 0; i < 4; ++i) print_centred_line(kit, kTitleColours[i], kTitle[i]);
  kit.door_newline();
  print_centred_line(kit, doorio::kYellow,
                     "Version " + std::string(platform::kVeltorVersion) +
                         " - New Message Scanning Door for Z.U.P. 2.6e");
  kit.door_newline();
  print_centred_line(kit, doorio::kLightCyan, "Available VELTOR commands");
  print_centred_line(kit, doorio::kLightBlue, "-------------------------");

  // Shared by the table entries and the Q line so that their columns line up.
  auto key_column = [&](char key, const char* rest) {
    print_text(kit, doorio::kValueColour, "      (");
    print_text(kit, doorio::kKeyColour, std::string(1, key));
    print_text(kit, doorio::kValueColour, ")");
    print_text(kit, doorio::kLabelColour, rest);
  };
  for (const MenuEntry& e : kEntries) {
    if (e.sysop_only && !SysopLevel(v)) continue;
    key_column(e.key, e.rest);
    print_text(kit, doorio::kLightBlue, "-");
    print_line(kit, doorio::kLightCyan, e.description);
  }
  // Q stands outside kEntries because its description, the name of the board, is known only at run
  // time.
  key_column('Q', "uit to BBS     ");
  print_text(kit, doorio::kLightBlue, "- ");
  print_line(kit, doorio::kLightCyan, bbs_title(kit.state));

  kit.door_newline();
  print_text(kit, doorio::kLabelColour, "      Time remaining this call : ");
  print_text(kit, doorio::kValueColour, doorio::door_long_to_text(kit.state.time_left));
  print_line(kit, doorio::kLabelColour, " minutes.");

  const std::string& full = v.caller.user.FullName;
  const size_t blank = full.find(' ');
  // The part before the first blank, so "John Doe" gives "John". A full name without a blank gives
  // an empty text.
  const std::string first =
      blank == std::string::npos ? std::string() : doorio::door_proper_case(full.substr(0, blank));
  print_text(kit, doorio::kLabelColour, "      ");
  print_text(kit, doorio::kLightCyan, first);
  print_text(kit, doorio::kLabelColour, ", which option would you like to run? ");
  print_text(kit, doorio::kValueColour, "<");
  const std::string keys = SysopLevel(v) ? "ADNSFYQ" : "ADFYQ";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) print_text(kit, doorio::kLabelColour, ",");
    print_text(kit, doorio::kKeyColour, std::string(1, keys[i]));
  }
  print_text(kit, doorio::kValueColour, ">");
  // Must come last: it sets the colour in which the caller's answer will appear after the prompt.
  kit.door_set_colour(doorio::kBlack, doorio::kAnswerColour, 0);
}

// Tells the caller which names the scan looks for. It runs after the menu has been cleared and
// before Dispatch starts the scan, so the text stands above the first results.
void AnnounceScan(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
  kit.door_newline();
  const std::string& full = v.caller.user.FullName;
  const std::string& handle = v.caller.user.Handle;
  print_text(kit, doorio::kLabelColour, "Searching for new messages to ");
  // Compared in one common case, because a handle "JOHN DOE" and a full name "John Doe" are the
  // same name and should be announced once. The names themselves are printed as stored.
  if (doorio::door_proper_case(full) != doorio::door_proper_case(handle)) {
    print_text(kit, doorio::kLightCyan, full);
    print_text(kit, doorio::kLabelColour, " and ");
    print_line(kit, doorio::kLightCyan, handle);
  } else {
    print_line(kit, doorio::kLightCyan, full);
  }
  // The name comes from an earlier O command and stays in v.caller from one menu call to the next.
  if (!v.caller.other_name.empty()) {
    print_text(kit, doorio::kLabelColour, "Veltor will also be checking messages to ");
    print_line(kit, doorio::kLightCyan, v.caller.other_name);
  }
  kit.door_newline();
}

// The name typed for N and O: at most 36 characters, echoed, in capitals.
std::string AskName(session::Veltor& v, bool raise_awaiting) {
  doorio::DoorKit& kit = v.kit;
  kit.door_clear_screen();
  print_text(kit, doorio::kLabelColour, "Search for messages to who?");
  print_text(kit, doorio::kLightCyan, " ");
  // The flag is raised just for the time of the read, and only when the command asks for it: N
  // does, O does not.
  if (raise_awaiting) kit.state.awaiting_input = true;
  std::string line = kit.door_read_line("", true, 36);
  if (raise_awaiting) kit.state.awaiting_input = false;
  // Typed text such as "john smith" is returned as "John Smith", which is the form that ends up in
  // the log and in the announcement.
  return doorio::door_proper_case(line);
}

// The closing text of a scan command. The detailed scan's text follows the
// scan's last screen without clearing it.
void Completed(session::Veltor& v, const char* text, bool clear_first, bool newline_before_key) {
  if (clear_first) v.kit.door_clear_screen();
  print_line(v.kit, doorio::kLabelColour, text);
  if (newline_before_key) v.kit.door_newline();
  doorio::press_any_key(v.kit);
}

// The commands take their input from `v`, not from arguments: the key and the search text from
// v.scan, the names from v.caller. These must be set before run_scans is called.
void Dispatch(session::Veltor& v) {
  doorio::DoorKit& kit = v.kit;
  // Each scan runs over every kind of base the set-up has, in the scan
  // table's order.
  using readers::ScanKind;
  switch (v.scan.command_key) {
    case 'A':
      readers::run_scans(v, ScanKind::kQuick);
      Completed(v, "Quick New Message Scan now completed.", true, true);
      // Completed waits for a key first, so this line reaches the log only once the caller has
      // answered.
      kit.door_log("Did Quick New Msg Scan");
      break;
    case 'D':
      readers::run_scans(v, ScanKind::kDetailed);
      Completed(v, "Detailed New Message Scan now completed.", false, true);
      kit.door_log("Did Detailed New Msg Scan");
      break;
    case 'F':
      kit.door_clear_screen();
      // The reverse of N and S: the flag is down while the file scan runs and is left raised
      // afterwards.
      kit.state.awaiting_input = false;
      services::new_files_scan(kit, v.setup, v.caller);
      kit.state.awaiting_input = true;
      kit.door_log("Did New Files Scan");
      break;
    case 'N':
      if (kit.state.security_level < 200) break;
      // Stored before the scan, which gets no other hint of what to look for, and still needed
      // after it for the log line.
      v.scan.search_text = AskName(v, true);
      readers::run_scans(v, ScanKind::kName);
      Completed(v, "Scanning for a specific name completed.", true, false);
      kit.door_log("Did Name Msg Scan for : " + v.scan.search_text);
      break;
    // The braces are required: `line` is initialised in this case, and C++ does not allow the jump
    // to a later case label to pass over that.
    case 'S': {
      if (kit.state.security_level < 200) break;
      kit.door_clear_screen();
      print_text(kit, doorio::kLabelColour, "Search for what word(s)? ");
      print_text(kit, doorio::kValueColour, "<Up to 72 characters allowed> ");
      // Ends the prompt line, so the answer starts on a row of its own, where 72 characters fit on
      // an 80-column screen.
      print_line(kit, doorio::kAnswerColour, ": ");
      kit.state.awaiting_input = true;
      std::string line = kit.door_read_line("", true, 72);
      kit.state.awaiting_input = false;
      v.scan.search_text = doorio::door_proper_case(line);
      print_text(kit, doorio::kLabelColour, "Searching message subjects for ");
      print_line(kit, doorio::kLightCyan, v.scan.search_text);
      readers::run_scans(v, ScanKind::kSubject);
      Completed(v, "Scanning for a specific subject completed.", true, false);
      kit.door_log("Did Subj Msg Scan for : " + v.scan.search_text);
      break;
    }
    // A new name replaces the previous one; there is room for a single extra name. When it is
    // empty, AnnounceScan leaves out its second line.
    case 'O':
      // The typed line ended with its Enter: the confirmation follows at once.
      v.caller.other_name = AskName(v, false);
      print_text(kit, doorio::kLightCyan, v.caller.other_name);
      print_line(kit, doorio::kLabelColour,
                 " will be added to all Quick and Detailed Message scans.");
      kit.door_newline();
      doorio::press_any_key(kit);
      kit.door_log("Added " + v.caller.other_name + " to names to check");
      break;
    case 'Y':
      services::show_user_information(kit, v.caller);
      break;
    // Nothing to do here: the key stays in v.scan.command_key, where the code that called
    // main_menu can see that the caller wants to leave.
    default:  // Q
      break;
  }
}

}  // namespace

// The order is fixed: the lookup needs the directories from the configuration, and the menu needs
// the caller's name from the lookup. One call handles one command and then returns.
void main_menu(session::Veltor& v) {
  ReadConfiguration(v);
  // Skipped once the caller is known, so USER.LST is not searched again for each command. A caller
  // who is not in the file is logged and the call ends inside find_caller.
  if (!v.caller.user_found) {
    session::find_caller(v.kit, v.setup, v.caller);
    session::read_caller_colours(v.kit, v.setup, v.caller);
  }
  DrawMenu(v);
  // N and S are missing from the list below sysop level, so those keys cannot be chosen. A typed
  // "a" comes back as 'A', the form the switch in Dispatch compares with.
  v.scan.command_key = doorio::ask_choice(v.kit, SysopLevel(v) ? "ADFNSYOQ" : "ADFYOQ");
  v.kit.door_clear_screen();
  // Only these two scans look for the caller's own names; N and S work from a text typed later.
  if (v.scan.command_key == 'A' || v.scan.command_key == 'D') AnnounceScan(v);
  Dispatch(v);
}

}  // namespace door
