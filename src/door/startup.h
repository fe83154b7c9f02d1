// veltor's entry: start-up, the main loop and the exit procedure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "doorio/bbs_title.h"
#include "doorio/door_kit.h"
#include "msgbase/toss_lock.h"
#include "session/veltor.h"

namespace door {

// veltor's command line: options, then the node and the drop file's path.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool telnet = false;  // --telnet: the line is a raw telnet connection
  bool utf8 = false;    // --utf8: the caller's terminal takes UTF-8
  // --toss-lock PATH or fcntl:PATH: the lock shared with the tosser.
  msgbase::TossLockOption toss_lock;
  std::string error;          // an unknown option or a third operand: usage follows
  std::string node_argument;  // the first operand ("" when none)
  bool has_node = false;
  std::string drop_path;  // the second operand: a drop file or its folder
};

// An argument that starts with "-" and a letter or "-" is an option ("-4" is
// a node text, as before); "--" ends the options.
CommandLine parse_command_line(int argc, const char* const* argv);
// The texts of --help and --version, and the exit code of a usage error.
extern const char kVeltorUsage[];
std::string veltor_version_text();
constexpr int kExitUsage = 64;  // EX_USAGE

// Runs the whole door for a command line over the given kit (the real program
// passes the standard line and clock; tests pass scripted ones). Returns the
// exit code after the exit procedure has run.
int run_veltor(doorio::DoorKit& kit, int argc, const char* const* argv);
// The same with another menu in place of main_menu (for tests of the start-up
// and exit paths that do not depend on the menu's files).
int run_veltor(doorio::DoorKit& kit, int argc, const char* const* argv,
               const std::function<void(session::Veltor&)>& menu);

// The real program over standard input and output and the system clock.
int veltor_program_main(int argc, char** argv);

using doorio::bbs_title;

// The goodbye of the exit procedure; code is the exit code's low 8 bits.
void show_goodbye(doorio::DoorKit& kit, uint8_t code);

}  // namespace door
