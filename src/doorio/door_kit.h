// The door kit: the caller's line and the mirrored local screen, the drop file,
// key and line input with the idle timeout and time limit, and the activity log.
// Every end it forces (carrier lost 1, time limit 2, idle timeout 3, missing
// drop file 4, forced exit 8) goes through platform::EndProgram, so the program's
// top level closes the port and runs exit_hook once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doorio/colours.h"
#include "doorio/line.h"
#include "doorio/screen.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/run_error.h"

namespace doorio {

// The exit codes the kit ends the door with.
enum ExitCode : int {
  kExitNormal = 0,
  kExitCarrierLost = 1,
  kExitTimeLimit = 2,
  kExitIdle = 3,
  kExitNoDropFile = 4,
  kExitForced = 8,  // the BBS ended the door (SIGTERM)
  kExitCtrlBreak = 255,
};

struct Colour {
  uint8_t background = kBlack;
  uint8_t foreground = kPlainColour;
  uint8_t blink = 0;
  bool operator==(const Colour&) const = default;
};

// The kinds of drop file the kit reads, told apart by their content.
enum class DropFileKind {
  kNone,
  kDorinfo,  // DORINFO<n>.DEF, 13 lines
  kDoor32,   // DOOR32.SYS, 11 lines
  kDoorSys,  // DOOR.SYS, 52 lines (or the older 31)
};

// The kit's state that the program reads and sets.
struct DoorState {
  // Read from the drop file.
  std::string caller_name;  // first + " " + last (last may be empty)
  std::string caller_first_name;
  std::string caller_last_name;
  std::string caller_location;
  std::string sysop_name;  // proper-cased
  std::string bbs_name;    // capitals
  int security_level = 0;
  int time_left = 0;  // minutes, a part of a minute counting as one
  bool ansi = false;
  bool local_mode = false;
  Colour current_colour;
  // Set by the program.
  std::function<void()> exit_hook;
  std::string node = "1";
  std::string log_node = "01";
  std::string log_prefix = "VLTR";
  std::string program_name;  // at most 20 characters
  bool status_line_on = false;
  bool use_door_sys = false;
  bool force_dorinfo1 = false;
  bool show_info_screen = false;
  bool awaiting_input = false;
  std::string wrap_carry;
};

// Where the local console goes (the sysop's view): the live screen, or only the
// console's own plain lines; see the platform notes.
class LocalConsole {
 public:
  virtual ~LocalConsole() = default;
  // Called after every change of the screen model.
  virtual void ScreenChanged(const Screen& screen) { (void)screen; }
  // A line of the console's own (notices, "Msg #" marks, exit records).
  virtual void ConsoleText(std::string_view text) { (void)text; }
};

class DoorKit {
 public:
  // Files, the log and the clock come from fs.
  DoorKit(Line& line, platform::FileSystem& fs, LocalConsole* console = nullptr);
  ~DoorKit();

  DoorState state;
  // How the program is ending: set by the top level before it calls exit_hook.
  platform::ProgramEnd exit_status;
  Screen& screen() { return screen_; }
  platform::Clock& clock() { return clock_; }
  platform::FileSystem& fs() { return fs_; }
  Line& line() { return line_; }
  bool desqview() const { return false; }

  void door_init();
  // Reads "dorinfo" + node + ".def" from the directory (empty = current), as
  // the kind its content shows (see door_read_drop_file_at). Missing:
  // door_log("Could not find " + name) and EndProgram(4). A file too short
  // to name the caller (fewer than 12 lines of a DORINFO) is no drop file
  // either: logged with what it lacks, EndProgram(4).
  void door_read_drop_file(std::string_view node, std::string_view directory);
  // The drop file a host names on the command line: a file of any name, or
  // the directory holding it, where "dorinfo" + node + ".def" is looked for
  // first, then DORINFO1.DEF (never the start directory's for another node
  // than 1: it is node 1's), then DOOR32.SYS, then DOOR.SYS. Ends as
  // door_read_drop_file, the log naming each file looked for once.
  //
  // Whatever its name, a file is read as the kind its content shows: a COM
  // port on line 1 is DOOR.SYS, a single digit on line 1 (and numbers on
  // lines 2 and 3) DOOR32.SYS, a COM port on line 4 DORINFO. A file too short
  // to show its kind is taken for the one its name says; a file of no kind
  // is refused (logged with what it looked like, EndProgram(4)).
  void door_read_drop_file_at(std::string_view node, std::string_view path);
  // The name of the drop file read ("dorinfo3.def", "/bbs/temp/1/DOOR32.SYS").
  const std::string& drop_file_name() const { return drop_file_name_; }
  DropFileKind drop_file_kind() const { return drop_file_kind_; }
  // What the drop file read gave, for the log's first line of the call:
  // "Drop file node3/door.sys read as DOOR.SYS: JOHN DOE, level 100,
  // 60 minutes, ANSI, node 3".
  std::string drop_file_report() const;
  bool door_open_port();
  // The port closes for input: no key is read from here on. The caller still
  // receives what the exit procedure sends; door_release_line gives the line
  // its old modes back after that.
  void door_close_port();
  void door_release_line();
  void door_show_status_line();
  bool door_share_loaded() const { return true; }

  // Appends a line to the node's log. A log that cannot be written is said
  // once on the local console; the door goes on.
  void door_log(std::string_view text);

  void door_write(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text);
  void door_write_line(uint8_t background, uint8_t foreground, uint8_t blink,
                       std::string_view text);
  void door_newline();
  void door_clear_screen();
  void door_set_colour(uint8_t background, uint8_t foreground, uint8_t blink);
  void door_goto(int row, int column);
  void door_backspace(char c);
  // Sends what is collected for the caller now (the kit does so itself before
  // every wait for a key and at the end); a line found lost here ends the door
  // at its next wait.
  void door_flush();
  // Writes to the local console only (never the caller): the program's
  // "standard output".
  void local_write(std::string_view text);
  // Sets the colour of the local screen only (nothing is sent to the caller).
  void local_set_colour(uint8_t background, uint8_t foreground, uint8_t blink);
  bool port_open() const { return port_open_; }

  // Next ordinary key (telnet commands and cursor-key sequences skipped; CR LF
  // and CR NUL are one Enter, sent as 13).
  // A LF alone is an Enter too. A lone ESC (no "[" or "O" within a moment) is
  // a key of its own.
  char door_read_key();
  // Printable keys (ASCII and the code page's upper half) up to maximum
  // (0-255), echoed (or the mask's first character); BS / DEL erase; a key past
  // the maximum sends BEL. Enter ends the line and sends CR LF.
  std::string door_read_line(std::string_view echo_mask, bool capitals, int maximum);
  // Starts with wrap_carry. A key past the width moves the word after the last
  // blank (erased from the screen) and the key to wrap_carry and returns the
  // line through that blank; with no blank the line ends and the key alone is
  // carried. Tab fills blanks to the next multiple of tab within the width.
  // Enter and a wrap both send CR LF.
  std::string door_read_wrapped_line(int width, int tab, uint8_t colour);
  // Six digits, the separator put in after the 2nd and 4th; Enter is taken
  // only when all six are there.
  std::string door_read_date(char separator);
  // Waits ms milliseconds for the door's own sake (a file another program
  // holds), the limits watched as in a wait for a key: a signal of the line,
  // the time limit and the idle limit (counted from the last key taken) end the door as they do
  // there. What the caller types meanwhile is left for the next read. What was written goes out
  // first.
  void door_pause(int ms);

  // File helpers (DOS path texts).
  bool door_file_exists(std::string_view path);
  void door_delete_file(std::string_view path);
  int64_t door_file_size(std::string_view path);  // 0 if absent

  // Time: the time used so far, applied to time_left on every wait. The call
  // ends when the seconds the drop file gave have run out (its minutes times
  // 60 where it gives no seconds).
  void UpdateTimeLeft();
  // Seconds the caller had when the drop file was read.
  int64_t start_seconds_left() const { return start_seconds_left_; }

  // Idle time that ends a key wait (code 3).
  static constexpr int64_t kIdleLimitMs = 5 * 60 * 1000;

  // What the caller is told before the line drops on these ends.
  static constexpr std::string_view kTimeLimitNotice = "Time limit exceeded.";
  static constexpr std::string_view kIdleNotice = "Inactivity timeout.";

 private:
  // Parse a drop file's text of each layout into the state; false with
  // *lack telling what is missing when it is too short to use, or which of
  // its lines is longer than any field.
  bool ParseDorinfo(const std::vector<std::string>& lines, std::string* lack);
  bool ParseDoor32(const std::vector<std::string>& lines, std::string* lack);
  bool ParseDoorSys(const std::vector<std::string>& lines, std::string* lack);
  // Reads the file at path and fills the state; false when it cannot be read.
  // A file that is no usable drop file ends the door (code 4).
  bool ReadDropFile(const std::string& path);
  // The file at path is the one of its name in the start directory.
  bool IsStartDirectoryFile(const std::string& path);
  // Milliseconds of the call's time left (0 or less: it is up).
  int64_t RemainingMs();
  // Tells the caller why the door ends (time limit, idle) and ends it.
  [[noreturn]] void EndWithNotice(int code, std::string_view notice);
  // Waits for one byte from the line, enforcing idle timeout, time limit and
  // carrier; returns the byte.
  unsigned char WaitByte();
  void Send(std::string_view bytes);
  // Sends one of the kit's own sequences, whose effect on the local screen
  // (`apply`) is known: the screen takes it at once, without reading the
  // bytes, unless a sequence sent before is still open there (then the bytes
  // are read as a terminal would).
  template <typename Apply>
  void SendSequence(std::string_view bytes, Apply apply);
  // The collected output has grown: it goes out at kFlushBytes.
  void Collected(std::string_view bytes);
  // Writes the collected output; with may_end a lost line ends the door.
  void Flush(bool may_end);
  // Output collected for the caller, and the size that sends it at once.
  std::string out_;
  static constexpr size_t kFlushBytes = 16384;
  void SendColour(const Colour& c);

  Line& line_;
  platform::FileSystem& fs_;
  platform::Clock& clock_;
  LocalConsole* console_;
  Screen screen_;
  int64_t start_ms_ = 0;
  int64_t start_seconds_left_ = 0;
  int64_t seconds_given_ = 0;  // the drop file's time, in seconds
  DropFileKind drop_file_kind_ = DropFileKind::kNone;
  std::string read_node_;  // the node the drop file was read for
  std::string file_node_;  // the node the drop file names itself, if any
  bool port_open_ = false;
  bool line_opened_once_ = false;  // output may still go out after closing
  bool reset_sent_ = false;        // the attributes the BBS left were reset
  int64_t idle_since_ = 0;         // when the last key was taken (or the wait began)
  int64_t last_key_ms_ = 0;        // when the last key was taken (or the call began)
  std::string drop_file_name_;
  bool log_fault_told_ = false;      // the log could not be written, and that was said
  int pending_ = -1;                 // a byte read ahead while parsing sequences
  bool skip_lf_ = false;             // the last key was a CR: a LF or NUL after it is dropped
  bool carrier_lost_ = false;        // a write failed; nothing more goes to the line
  int lost_end_ = kExitCarrierLost;  // the end that failed write stands for
  int stall_end_ = 0;                // a write the line never took: the limit that gave it up
  // The stall check of the line: the time limit, and the idle limit for a
  // line that takes nothing.
  bool WriteStalled(int64_t stalled_ms);
  std::string status_shown_;
  // Reads the next byte for key parsing: the pending one, else a wait.
  unsigned char NextByte();
  // A byte that follows at once (within a short grace), or -1.
  int FollowingByte();
  char ReadKey();  // door_read_key's work
  void Notify();
};

// A text as the log shows it: control characters as "^A" to "^Z" (bytes 1 to
// 26) or "<NN>" in hexadecimal (0, 27 to 31, 127), so that nothing from a file
// or a caller reaches the log as bytes a terminal would act on.
std::string log_safe_text(std::string_view text);

// Conversions of the kit.
std::string door_proper_case(std::string_view text);
std::string door_upper_case(std::string_view text);
std::string door_add_backslash(std::string_view text);
std::string door_long_to_text(int64_t value);
std::string door_int_to_text(int value);
std::string door_real_to_text(double value, int decimals);
int32_t door_text_to_int(std::string_view text);
std::string door_date_text(platform::Clock& clock);  // MM-DD-YY
std::string door_time_text(platform::Clock& clock);  // HH:MM:SS

}  // namespace doorio
