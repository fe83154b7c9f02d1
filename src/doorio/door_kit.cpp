// The door kit over a Line and a Clock: output to the caller and the local
// screen, the drop file, key and line input with its limits, and the log.
#include "doorio/door_kit.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/ansi.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/text.h"

namespace doorio {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
constexpr unsigned char kEsc = 27;
constexpr unsigned char kEnter = 13;
// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceGraceMs = 150;
// Longest cursor-key sequence we skip; longer ones are noise and end early.
constexpr int kSequenceMax = 16;
// The highest minutes figure kept from a drop file.
constexpr int kMaxMinutes = 32767;

std::string Trim(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
  while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return std::string(text.substr(start, end - start));
}

bool IsEnter(unsigned char c) { return c == kEnter || c == '\n'; }
bool IsErase(unsigned char c) { return c == 8 || c == 127; }
// Characters line input takes: ASCII text and the code page's upper half.
bool IsPrintable(unsigned char c) { return (c >= 32 && c < 127) || c >= 128; }

}  // namespace

DoorKit::DoorKit(Line& line, platform::FileSystem& fs, LocalConsole* console)
    : line_(line), fs_(fs), clock_(fs.clock()), console_(console) {
  start_ms_ = clock_.MonotonicMs();
}

DoorKit::~DoorKit() { Flush(/*may_end=*/false); }

void DoorKit::door_init() {
  start_ms_ = clock_.MonotonicMs();
  last_key_ms_ = start_ms_;
  screen_.Clear();
  state.current_colour = Colour{};
  screen_.SetAttribute(7);
}

namespace {

// The lines of a drop file: ends CR LF or LF, the last may lack its end; a
// UTF-8 byte order mark at the start is skipped. A CR alone ends no line.
std::vector<std::string> DropFileLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Trim(line));
    start = end + 1;
  }
  return lines;
}

// What a short drop file lacks: "it is empty", or the count and the first
// field that is not there.
std::string Lack(const std::vector<std::string>& lines, size_t needed, const char* const* fields) {
  if (lines.empty()) return "it is empty";
  return "only " + std::to_string(lines.size()) + " of " + std::to_string(needed) + " lines, no " +
         fields[lines.size()] + " and what follows";
}

constexpr const char* kDorinfoFields[] = {
    "BBS name",        "sysop first name", "sysop last name",   "communications port",
    "baud rate",       "line 6",           "caller first name", "caller last name",
    "caller location", "graphics mode",    "security level",    "minutes left"};
constexpr size_t kDorinfoLines = 12;  // the 13th (FOSSIL or not) is not needed
constexpr size_t kDorinfoLayout = 13;
constexpr const char* kDoor32Fields[] = {
    "communications type", "line handle", "baud rate",      "BBS software", "user record number",
    "real name",           "handle",      "security level", "minutes left", "emulation"};
constexpr size_t kDoor32Lines = 10;  // the 11th (node) is not needed
constexpr size_t kDoor32Layout = 11;
// DOOR.SYS: the door needs the lines up to the graphics mode (20); the
// older form ends after line 31, the standard one after line 52.
constexpr const char* kDoorSysFields[] = {
    "communications port", "baud rate",      "parity",          "node",
    "locked baud rate",    "screen display", "printer",         "page bell",
    "caller alarm",        "caller name",    "caller location", "home phone",
    "data phone",          "password",       "security level",  "times on",
    "last call",           "seconds left",   "minutes left",    "graphics mode"};
constexpr size_t kDoorSysLines = 20;
constexpr size_t kDoorSysLayout = 52;
constexpr size_t kDoorSysSysop = 35;  // the sysop's name, in the 52-line form only
// The longest text a field holds; a longer line is no field of a drop file.
constexpr size_t kFieldMax = 255;
// Where a drop file names no BBS (DOOR.SYS), the title the screens show.
constexpr const char kNoBbsName[] = "THE BBS";

// The first of the layout's lines longer than any field: "line 7 is longer
// than 255 characters", or empty.
std::string LongLine(const std::vector<std::string>& lines, size_t layout) {
  for (size_t i = 0; i < lines.size() && i < layout; ++i) {
    if (lines[i].size() > kFieldMax) {
      return "line " + std::to_string(i + 1) + " is longer than " + std::to_string(kFieldMax) +
             " characters";
    }
  }
  return {};
}

// A path as the sysop finds it on Linux: "/" between its parts, once each.
std::string LinuxPathText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

std::string FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return door_upper_case(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "COM0:", "COM1", "com2:": the port line of DOOR.SYS.
bool IsComPort(std::string_view text) {
  const std::string port = door_upper_case(text);
  if (port.rfind("COM", 0) != 0) return false;
  std::string_view number = std::string_view(port).substr(3);
  if (!number.empty() && number.back() == ':') number.remove_suffix(1);
  return !number.empty() && AllDigits(number);
}

// The port number of "COM1:" or "COM0" (0 or less: a local logon).
int PortNumber(std::string_view text) {
  std::string port = door_upper_case(text);
  if (port.rfind("COM", 0) == 0) port = port.substr(3);
  return door_text_to_int(port);
}

std::string_view KindName(DropFileKind kind) {
  switch (kind) {
    case DropFileKind::kDorinfo:
      return "DORINFO";
    case DropFileKind::kDoor32:
      return "DOOR32.SYS";
    case DropFileKind::kDoorSys:
      return "DOOR.SYS";
    case DropFileKind::kNone:
      break;
  }
  return "no drop file";
}

// The kind a drop file's lines show. Each kind has a line no other kind can
// hold: DOOR.SYS begins with its COM port, DOOR32.SYS with a single digit
// (the communications type) before two numbers, DORINFO has its COM port on
// line 4 after the BBS and sysop names. A file too short to show that (fewer
// than 4 lines of neither of the others) is a DORINFO when its name says so;
// anything else is none. Lines that end in CR alone are told apart here, so
// that such a file is refused as what it is.
DropFileKind KindOfContent(std::vector<std::string> lines, std::string_view path) {
  if (lines.size() == 1 && lines[0].find('\r') != std::string::npos) {
    std::string one = lines[0];
    lines.clear();
    for (size_t start = 0; start <= one.size();) {
      size_t end = std::min(one.find('\r', start), one.size());
      lines.push_back(one.substr(start, end - start));
      start = end + 1;
    }
  }
  if (lines.empty()) return DropFileKind::kNone;
  if (IsComPort(lines[0])) return DropFileKind::kDoorSys;
  const bool numbers_after =
      std::all_of(lines.begin() + 1, lines.begin() + std::min<size_t>(3, lines.size()),
                  [](const std::string& l) { return AllDigits(l); });
  if (lines[0].size() == 1 && AllDigits(lines[0]) && numbers_after) return DropFileKind::kDoor32;
  if (lines.size() >= 4) {
    return door_upper_case(lines[3]).rfind("COM", 0) == 0 ? DropFileKind::kDorinfo
                                                          : DropFileKind::kNone;
  }
  return FileNameOf(path).rfind("DORINFO", 0) == 0 ? DropFileKind::kDorinfo : DropFileKind::kNone;
}

// What a file of no kind looked like, for the log: its size in lines and
// the start of its first line.
std::string LooksLike(const std::vector<std::string>& lines) {
  std::string first = lines.empty() ? "" : lines[0].substr(0, 40);
  if (!lines.empty() && lines[0].size() > 40) first += "...";
  return "it is no DORINFO (a COM port on line 4), DOOR.SYS (a COM port on line 1) or "
         "DOOR32.SYS (0, 1 or 2 on line 1, then numbers): " +
         std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
         ", the first \"" + first + "\"";
}

// The caller's name of one field, split at its first blank.
void SplitName(const std::string& name, DoorState& state) {
  size_t blank = name.find(' ');
  state.caller_first_name = name.substr(0, blank);
  state.caller_last_name = blank == std::string::npos ? "" : Trim(name.substr(blank + 1));
  state.caller_name = state.caller_first_name;
  if (!state.caller_last_name.empty()) state.caller_name += " " + state.caller_last_name;
}

int64_t ClampedSeconds(int64_t seconds) {
  return std::clamp<int64_t>(seconds, 0, static_cast<int64_t>(kMaxMinutes) * 60);
}

}  // namespace

bool DoorKit::ParseDorinfo(const std::vector<std::string>& text_lines, std::string* lack) {
  // A line so long that the lines after it were not read is told as what it
  // is, not as lines missing.
  *lack = LongLine(text_lines, kDorinfoLayout);
  if (!lack->empty()) return false;
  if (text_lines.size() < kDorinfoLines) {
    *lack = Lack(text_lines, kDorinfoLines, kDorinfoFields);
    return false;
  }
  std::vector<std::string> lines = text_lines;
  lines.resize(std::max<size_t>(lines.size(), 13));
  state.bbs_name = door_upper_case(lines[0]);
  std::string sysop = lines[1];
  if (!lines[2].empty()) sysop += (sysop.empty() ? "" : " ") + lines[2];
  state.sysop_name = door_proper_case(sysop);
  // "COM0" is a local logon; COM1 and up a caller on the line.
  state.local_mode = PortNumber(lines[3]) <= 0;
  state.caller_first_name = lines[6];
  state.caller_last_name = lines[7];
  state.caller_name = lines[6];
  if (!lines[7].empty()) state.caller_name += (state.caller_name.empty() ? "" : " ") + lines[7];
  state.caller_location = lines[8];
  state.ansi = door_text_to_int(lines[9]) >= 1;
  state.security_level = door_text_to_int(lines[10]);
  seconds_given_ = ClampedSeconds(static_cast<int64_t>(door_text_to_int(lines[11])) * 60);
  file_node_.clear();
  return true;
}

bool DoorKit::ParseDoor32(const std::vector<std::string>& lines, std::string* lack) {
  *lack = LongLine(lines, kDoor32Layout);
  if (!lack->empty()) return false;
  if (lines.size() < kDoor32Lines) {
    *lack = Lack(lines, kDoor32Lines, kDoor32Fields);
    return false;
  }
  // 1 comm type (0 local, 1 serial, 2 telnet), 2 handle, 3 baud, 4 BBS
  // software, 5 user record, 6 real name, 7 handle, 8 level, 9 minutes,
  // 10 emulation (0 ASCII, 1 ANSI and up), 11 node. It names no sysop and no
  // BBS: the software's name stands for the BBS.
  state.local_mode = door_text_to_int(lines[0]) <= 0;
  state.bbs_name = door_upper_case(lines[3]);
  state.sysop_name.clear();
  SplitName(lines[5].empty() ? lines[6] : lines[5], state);
  state.caller_location.clear();
  state.security_level = door_text_to_int(lines[7]);
  seconds_given_ = ClampedSeconds(static_cast<int64_t>(door_text_to_int(lines[8])) * 60);
  state.ansi = door_text_to_int(lines[9]) >= 1;
  file_node_ = lines.size() > 10 ? lines[10] : "";
  return true;
}

bool DoorKit::ParseDoorSys(const std::vector<std::string>& lines, std::string* lack) {
  *lack = LongLine(lines, kDoorSysLayout);
  if (!lack->empty()) return false;
  if (lines.size() < kDoorSysLines) {
    *lack = Lack(lines, kDoorSysLines, kDoorSysFields);
    return false;
  }
  // 1 port (COM0: local), 2 baud, 4 node, 10 caller's name, 11 location,
  // 15 level, 18 seconds left, 19 minutes left, 20 GR (ANSI), NG (plain) or
  // 7E (7-bit, plain); 35 the sysop's name in the 52-line form. The lines in
  // between and after (phones, the password, screen lines, the user record,
  // counters) are not used: the screen is 25 lines and the caller is found
  // in USER.LST by name. It names no BBS.
  state.local_mode = PortNumber(lines[0]) <= 0;
  state.bbs_name = kNoBbsName;
  state.sysop_name =
      lines.size() >= kDoorSysSysop ? door_proper_case(lines[kDoorSysSysop - 1]) : "";
  SplitName(lines[9], state);
  state.caller_location = lines[10];
  state.security_level = door_text_to_int(lines[14]);
  // The seconds are the finer figure; a host that leaves them 0 gives the
  // minutes alone.
  const int64_t seconds = door_text_to_int(lines[17]);
  seconds_given_ = ClampedSeconds(
      seconds > 0 ? seconds : static_cast<int64_t>(door_text_to_int(lines[18])) * 60);
  const std::string graphics = door_upper_case(lines[19]);
  state.ansi = graphics == "GR";
  file_node_ = lines[3];
  return true;
}

bool DoorKit::ReadDropFile(const std::string& path) {
  platform::DosFile file;
  std::string text;
  if (file.Open(fs_, path, platform::Access::kReadOnly, platform::Share::kDenyNone) != 0) {
    return false;
  }
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    if (file.Read(buffer, sizeof buffer, &got) != 0) {
      file.Close();
      return false;
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > 65536) break;  // a drop file is a few hundred bytes
  }
  file.Close();

  drop_file_name_ = path;
  const std::vector<std::string> lines = DropFileLines(text);
  const DropFileKind kind = KindOfContent(lines, path);
  // The exit record of a DOOR.SYS that cannot be used names it.
  state.use_door_sys = kind == DropFileKind::kDoorSys;
  std::string lack;
  bool usable = false;
  switch (kind) {
    case DropFileKind::kDorinfo:
      usable = ParseDorinfo(lines, &lack);
      break;
    case DropFileKind::kDoor32:
      usable = ParseDoor32(lines, &lack);
      break;
    case DropFileKind::kDoorSys:
      usable = ParseDoorSys(lines, &lack);
      break;
    case DropFileKind::kNone:
      lack = lines.empty() ? "it is empty" : LooksLike(lines);
      break;
  }
  if (!usable) {
    if (lines.size() == 1 && text.find('\r') != std::string::npos) {
      lack += " (its lines end in CR alone)";
    }
    door_log("Unusable drop file " + LinuxPathText(path) + ": " + lack);
    platform::EndProgram(kExitNoDropFile);
  }
  drop_file_kind_ = kind;
  start_seconds_left_ = seconds_given_;
  state.time_left = static_cast<int>((start_seconds_left_ + 59) / 60);
  start_ms_ = clock_.MonotonicMs();
  line_.SetLocalMode(state.local_mode);
  return true;
}

std::string DoorKit::drop_file_report() const {
  if (drop_file_kind_ == DropFileKind::kNone) return "No drop file read";
  std::string time;
  const int64_t minutes = start_seconds_left_ / 60;
  const int64_t seconds = start_seconds_left_ % 60;
  if (minutes > 0 || seconds == 0) {
    time = std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  if (seconds > 0) {
    time += (time.empty() ? "" : " ") + std::to_string(seconds) +
            (seconds == 1 ? " second" : " seconds");
  }
  std::string node = "node " + read_node_;
  // A file that names another node than the command line's was written for
  // another node: the sysop sees it here.
  if (!file_node_.empty() && door_text_to_int(file_node_) != door_text_to_int(read_node_)) {
    node += " (the file says " + file_node_ + ")";
  }
  return "Drop file " + LinuxPathText(drop_file_name_) + " read as " +
         std::string(KindName(drop_file_kind_)) + ": " + state.caller_name + ", level " +
         std::to_string(state.security_level) + ", " + time + ", " +
         (state.ansi ? "ANSI" : "plain text") + (state.local_mode ? ", local logon" : "") + ", " +
         node;
}

void DoorKit::door_read_drop_file(std::string_view node, std::string_view directory) {
  read_node_ = std::string(node);
  std::string name = "dorinfo" + std::string(node) + ".def";
  std::string path;
  if (!directory.empty()) path = door_add_backslash(directory);
  path += name;
  if (!ReadDropFile(path)) {
    door_log("Could not find " + LinuxPathText(path));
    platform::EndProgram(kExitNoDropFile);
  }
}

bool DoorKit::IsStartDirectoryFile(const std::string& path) {
  std::string found, own;
  const std::string name = path.substr(path.find_last_of("/\\") + 1);
  if (fs_.Resolve(path, &found) != 0 || fs_.Resolve(name, &own) != 0) return false;
  std::error_code error;
  return std::filesystem::equivalent(found, own, error);
}

void DoorKit::door_read_drop_file_at(std::string_view node, std::string_view path) {
  read_node_ = std::string(node);
  std::string given(path);
  if (!platform::EndsWithSeparator(given) && fs_.FileExists(given)) {
    if (!ReadDropFile(given)) {
      door_log("Could not find " + LinuxPathText(given));
      platform::EndProgram(kExitNoDropFile);
    }
    return;
  }
  std::string resolved;
  if (fs_.Resolve(given, &resolved) != 0) {
    // Neither a file nor a folder: nothing in it to name.
    state.use_door_sys = FileNameOf(given) == "DOOR.SYS";
    door_log("Could not find " + LinuxPathText(given));
    platform::EndProgram(kExitNoDropFile);
  }
  const std::string dir = door_add_backslash(given);
  const bool node_one = door_text_to_int(node) == 1;
  const std::string dorinfo1 = dir + "dorinfo1.def";
  std::vector<std::string> candidates = {dir + "dorinfo" + std::string(node) + ".def"};
  if (candidates[0] != dorinfo1) candidates.push_back(dorinfo1);  // each name once
  candidates.push_back(dir + "door32.sys");
  candidates.push_back(dir + "door.sys");
  std::string note;
  std::vector<std::string> looked;
  for (const std::string& candidate : candidates) {
    // Nodes that share the start directory each have their own
    // dorinfo<node>.def there: its DORINFO1.DEF is node 1's caller.
    if (!node_one && candidate == dorinfo1 && fs_.FileExists(candidate) &&
        IsStartDirectoryFile(candidate)) {
      note = " (dorinfo1.def in the start directory is node 1's)";
      continue;
    }
    looked.push_back(LinuxPathText(candidate));
    if (!fs_.FileExists(candidate)) continue;
    if (ReadDropFile(candidate)) return;
  }
  std::string list;
  for (size_t i = 0; i < looked.size(); ++i) {
    if (i > 0) list += i + 1 == looked.size() ? " or " : ", ";
    list += looked[i];
  }
  door_log("Could not find " + list + note);
  platform::EndProgram(kExitNoDropFile);
}

bool DoorKit::door_open_port() {
  if (!line_.Open()) return false;
  port_open_ = true;
  line_opened_once_ = true;
  line_.SetStallCheck([this](int64_t stalled_ms) { return WriteStalled(stalled_ms); });
  return true;
}

bool DoorKit::WriteStalled(int64_t stalled_ms) {
  // The limits hold while the door waits for the line to take its output as
  // they do while it waits for a key.
  UpdateTimeLeft();
  if (state.time_left <= 0) {
    stall_end_ = kExitTimeLimit;
    return true;
  }
  if (stalled_ms >= kIdleLimitMs) {
    stall_end_ = kExitCarrierLost;
    return true;
  }
  return false;
}

void DoorKit::door_close_port() { port_open_ = false; }

void DoorKit::door_release_line() {
  Flush(/*may_end=*/false);
  if (!line_opened_once_) return;
  line_.Close();
  line_opened_once_ = false;
}

void DoorKit::door_show_status_line() {
  std::string text;
  if (state.status_line_on) {
    text = " " + state.caller_name;
    if (!state.caller_location.empty()) text += " of " + state.caller_location;
    text += "  Level " + door_int_to_text(state.security_level);
    text += "  Time " + door_int_to_text(state.time_left);
    std::string right = state.program_name.substr(0, 20);
    if (text.size() + right.size() < static_cast<size_t>(Screen::kColumns)) {
      text += std::string(Screen::kColumns - text.size() - right.size(), ' ');
    }
    text += right;
  }
  status_shown_ = text;
  screen_.SetStatusLine(text);
  Notify();
}

std::string log_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 1 && c <= 26) {
      out += '^';
      out += static_cast<char>('@' + c);
    } else if (c < 32 || c == 127) {
      static const char kHex[] = "0123456789ABCDEF";
      out += '<';
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += '>';
    } else {
      out += ch;
    }
  }
  return out;
}

void DoorKit::door_log(std::string_view text) {
  std::string name = state.log_prefix + state.log_node + ".Log";
  platform::DosFile file;
  bool created = false;
  const uint16_t opened = file.OpenAppend(fs_, name, &created);
  if (opened != 0) {
    // The line is lost. The sysop hears of it once, on the local console
    // (standard error where the host keeps it), as the log cannot tell him.
    if (!log_fault_told_) {
      log_fault_told_ = true;
      local_write("veltor: cannot write the log " + state.log_prefix + state.log_node + ".LOG in " +
                  platform::CurrentDirectory() + ": " + platform::DosErrorText(opened) +
                  "; the door goes on without it\r\n");
    }
    return;
  }
  std::string line =
      door_date_text(clock_) + "  " + door_time_text(clock_) + "   " + log_safe_text(text) + "\r\n";
  file.Write(line.data(), line.size());
  file.Close();
}

void DoorKit::Notify() {
  if (console_ != nullptr) console_->ScreenChanged(screen_);
}

void DoorKit::Send(std::string_view bytes) {
  if (bytes.empty()) return;
  screen_.Apply(bytes);
  Collected(bytes);
}

void DoorKit::Collected(std::string_view bytes) {
  // What the caller is sent is collected and goes out in one write at the
  // next wait for a key (or pause, or end): a screen reaches a telnet caller
  // in a few packets, not one per colour change.
  out_.append(bytes);
  if (out_.size() >= kFlushBytes) Flush(/*may_end=*/true);
}

template <typename Apply>
void DoorKit::SendSequence(std::string_view bytes, Apply apply) {
  if (screen_.in_sequence()) {
    screen_.Apply(bytes);
  } else {
    apply();
  }
  Collected(bytes);
}

namespace {

// The colour sequence of each attribute (platform::AnsiAttribute), made once.
const std::string& ColourSequence(uint8_t attribute) {
  static const std::vector<std::string> sequences = [] {
    std::vector<std::string> all(256);
    for (size_t a = 0; a < all.size(); ++a)
      all[a] = platform::AnsiAttribute(static_cast<uint8_t>(a));
    return all;
  }();
  return sequences[attribute];
}

}  // namespace

void DoorKit::door_flush() { Flush(/*may_end=*/false); }

void DoorKit::Flush(bool may_end) {
  if (out_.empty()) return;
  // Output still reaches the caller after the port is closed for input (the
  // goodbye message), unless the line is gone.
  bool lost = false;
  int code = kExitCarrierLost;
  if (!carrier_lost_ && (port_open_ || line_opened_once_) &&
      !line_.Write(out_.data(), out_.size())) {
    carrier_lost_ = true;
    lost = port_open_;
    // A write cut short by the BBS ending the door is its forced exit; one
    // the line never took ends at the limit that ran out.
    LineEvent signal = line_.PendingSignal();
    if (signal == LineEvent::kTerminate) code = kExitForced;
    if (signal == LineEvent::kBreak) code = kExitCtrlBreak;
    if (stall_end_ != 0) code = stall_end_;
    lost_end_ = code;
  }
  out_.clear();
  // The console hears of the change after the bytes went out: in a local logon
  // the caller's terminal is the sysop's, and the status row is drawn over
  // what those bytes did to it (a clear screen wipes it).
  Notify();
  if (lost && may_end) platform::EndProgram(code);
}

void DoorKit::SendColour(const Colour& c) {
  uint8_t attribute = static_cast<uint8_t>((c.foreground & 0x0F) | ((c.background & 7) << 4) |
                                           (c.blink ? 0x80 : 0));
  if (c == state.current_colour) {
    screen_.SetAttribute(attribute);
    return;
  }
  state.current_colour = c;
  if (!state.ansi) {
    screen_.SetAttribute(attribute);
    return;
  }
  // The sequence resets the attribute and sets each part: the attribute.
  SendSequence(ColourSequence(attribute), [&] { screen_.SetAttribute(attribute); });
}

void DoorKit::door_set_colour(uint8_t background, uint8_t foreground, uint8_t blink) {
  SendColour(Colour{static_cast<uint8_t>(background & 7), static_cast<uint8_t>(foreground & 15),
                    static_cast<uint8_t>(blink ? 1 : 0)});
}

void DoorKit::local_set_colour(uint8_t background, uint8_t foreground, uint8_t blink) {
  screen_.SetAttribute(
      static_cast<uint8_t>((foreground & 0x0F) | ((background & 7) << 4) | (blink ? 0x80 : 0)));
}

void DoorKit::door_write(uint8_t background, uint8_t foreground, uint8_t blink,
                         std::string_view text) {
  door_set_colour(background, foreground, blink);
  Send(text);
}

void DoorKit::door_write_line(uint8_t background, uint8_t foreground, uint8_t blink,
                              std::string_view text) {
  door_set_colour(background, foreground, blink);
  // As one piece: the line end never goes out in a write of its own.
  screen_.Apply(text);
  screen_.Apply("\r\n");
  out_.append(text);
  Collected("\r\n");
}

void DoorKit::door_newline() { Send("\r\n"); }

void DoorKit::door_clear_screen() {
  if (state.ansi && !reset_sent_) {
    // The BBS may have left a background colour set: one reset first, so the
    // clear does not fill the screen with it.
    reset_sent_ = true;
    Send("\x1b[0m");
    state.current_colour = Colour{};
  }
  if (state.ansi) {
    SendSequence("\x1b[2J\x1b[H", [&] { screen_.Clear(); });  // the clear leaves the cursor home
  } else {
    Send("\x0c");
  }
}

void DoorKit::door_goto(int row, int column) {
  if (!state.ansi) return;
  row = std::clamp(row, 1, Screen::kRows);
  column = std::clamp(column, 1, Screen::kColumns);
  char bytes[16];
  const int length = std::snprintf(bytes, sizeof bytes, "\x1b[%d;%dH", row, column);
  SendSequence(std::string_view(bytes, static_cast<size_t>(length)),
               [&] { screen_.GotoXY(row, column); });
}

void DoorKit::door_backspace(char c) {
  std::string bytes = "\b";
  bytes += c;
  bytes += '\b';
  Send(bytes);
}

void DoorKit::local_write(std::string_view text) {
  // The console's own lines come after what the caller was sent before them.
  Flush(/*may_end=*/false);
  screen_.Apply(text);
  if (console_ != nullptr) console_->ConsoleText(text);
  Notify();
}

int64_t DoorKit::RemainingMs() {
  const int64_t used = std::max<int64_t>(clock_.MonotonicMs() - start_ms_, 0);
  return start_seconds_left_ * 1000 - used;
}

void DoorKit::UpdateTimeLeft() {
  // A part of a minute left counts as a minute: 0 only when the time is up.
  const int64_t remaining = RemainingMs();
  const int now = remaining <= 0 ? 0 : static_cast<int>((remaining + 59999) / 60000);
  if (now != state.time_left) {
    state.time_left = now;
    if (state.status_line_on) door_show_status_line();
  }
}

namespace {

// The end a line event other than a byte or a timeout stands for.
[[noreturn]] void EndOnEvent(LineEvent event) {
  switch (event) {
    case LineEvent::kTerminate:
      platform::EndProgram(kExitForced);
    case LineEvent::kBreak:
      platform::EndProgram(kExitCtrlBreak);
    default:
      platform::EndProgram(kExitCarrierLost);
  }
}

}  // namespace

void DoorKit::EndWithNotice(int code, std::string_view notice) {
  Flush(/*may_end=*/false);
  // Told on a line of its own; a line that is gone by now changes nothing.
  std::string bytes = "\r\n" + std::string(notice) + "\r\n";
  screen_.Apply(bytes);
  if (!carrier_lost_ && !line_.Write(bytes.data(), bytes.size())) carrier_lost_ = true;
  Notify();
  platform::EndProgram(code);
}

unsigned char DoorKit::WaitByte() {
  // Everything on the screen is at the caller's before the door waits for him.
  Flush(/*may_end=*/true);
  // A line lost while output went out in passing ends the door here.
  if (carrier_lost_ && port_open_) platform::EndProgram(lost_end_);
  for (;;) {
    LineEvent signal = line_.PendingSignal();
    if (signal != LineEvent::kByte) EndOnEvent(signal);
    UpdateTimeLeft();
    if (state.time_left <= 0) EndWithNotice(kExitTimeLimit, kTimeLimitNotice);
    int64_t now = clock_.MonotonicMs();
    // Only a key the door takes restarts the idle time: telnet commands, NULs
    // and skipped sequences do not.
    int64_t idle_left = kIdleLimitMs - (now - idle_since_);
    if (idle_left <= 0) EndWithNotice(kExitIdle, kIdleNotice);
    // Wake up when time_left next drops (and so when the time is up).
    const int64_t remaining = RemainingMs();
    const int64_t to_change = remaining - (static_cast<int64_t>(state.time_left) - 1) * 60000;
    int64_t wait = std::clamp<int64_t>(std::min(idle_left, to_change), 1, 60000);
    unsigned char byte = 0;
    LineEvent event = line_.ReadByte(static_cast<int>(wait), &byte);
    switch (event) {
      case LineEvent::kByte:
        UpdateTimeLeft();
        return byte;
      case LineEvent::kTimeout:
        break;
      default:
        EndOnEvent(event);
    }
  }
}

void DoorKit::door_pause(int ms) {
  Flush(/*may_end=*/true);
  if (carrier_lost_ && port_open_) platform::EndProgram(lost_end_);
  const int64_t until = clock_.MonotonicMs() + std::max(ms, 0);
  for (;;) {
    LineEvent signal = line_.PendingSignal();
    if (signal != LineEvent::kByte) EndOnEvent(signal);
    UpdateTimeLeft();
    if (state.time_left <= 0) EndWithNotice(kExitTimeLimit, kTimeLimitNotice);
    const int64_t now = clock_.MonotonicMs();
    if (now - last_key_ms_ >= kIdleLimitMs) EndWithNotice(kExitIdle, kIdleNotice);
    if (now >= until) return;
    // Short steps: a signal or a limit is seen within a second.
    clock_.SleepMs(static_cast<int>(std::min<int64_t>(until - now, 1000)));
  }
}

unsigned char DoorKit::NextByte() {
  if (pending_ >= 0) {
    unsigned char b = static_cast<unsigned char>(pending_);
    pending_ = -1;
    return b;
  }
  return WaitByte();
}

int DoorKit::FollowingByte() {
  if (pending_ >= 0) {
    int b = pending_;
    pending_ = -1;
    return b;
  }
  Flush(/*may_end=*/true);
  unsigned char byte = 0;
  LineEvent event = line_.ReadByte(kSequenceGraceMs, &byte);
  if (event == LineEvent::kByte) return byte;
  if (event == LineEvent::kTimeout) return -1;
  EndOnEvent(event);
}

char DoorKit::door_read_key() {
  const char key = ReadKey();
  last_key_ms_ = clock_.MonotonicMs();
  return key;
}

char DoorKit::ReadKey() {
  if (!port_open_) platform::EndProgram(kExitCarrierLost);
  idle_since_ = clock_.MonotonicMs();
  for (;;) {
    unsigned char c = NextByte();
    bool after_cr = skip_lf_;
    skip_lf_ = false;
    if (after_cr && (c == '\n' || c == 0)) continue;  // CR LF, CR NUL: one Enter
    if (c == kIac) {
      // Telnet command: IAC IAC is a data byte 255; options take one byte more;
      // subnegotiation runs to IAC SE.
      unsigned char command = NextByte();
      if (command == kIac) return static_cast<char>(kIac);
      if (command >= kWill && command <= kDont) {
        NextByte();
      } else if (command == kSb) {
        unsigned char prev = 0;
        for (int i = 0; i < 4096; ++i) {
          unsigned char b = NextByte();
          if (prev == kIac && b == kSe) break;
          prev = (prev == kIac && b == kIac) ? 0 : b;
        }
      }
      continue;
    }
    if (c == kEsc) {
      int next = FollowingByte();
      if (next == '[' || next == 'O') {
        // A cursor-key or function-key sequence: skip it to its final byte.
        if (next == 'O') {
          FollowingByte();
          continue;
        }
        for (int i = 0; i < kSequenceMax; ++i) {
          int b = FollowingByte();
          if (b < 0 || (b >= 0x40 && b <= 0x7E)) break;
        }
        continue;
      }
      if (next >= 0) pending_ = next;
      return static_cast<char>(kEsc);
    }
    if (c == 0) continue;  // NUL carries nothing
    if (c == kEnter) {
      skip_lf_ = true;
      return static_cast<char>(kEnter);
    }
    if (c == '\n') return static_cast<char>(kEnter);  // a terminal that sends LF alone
    return static_cast<char>(c);
  }
}

std::string DoorKit::door_read_line(std::string_view echo_mask, bool capitals, int maximum) {
  maximum = std::clamp(maximum, 0, 255);
  std::string line;
  for (;;) {
    unsigned char c = static_cast<unsigned char>(door_read_key());
    if (IsEnter(c)) {
      door_newline();
      return line;
    }
    if (IsErase(c)) {
      if (!line.empty()) {
        line.pop_back();
        door_backspace(' ');
      }
      continue;
    }
    if (!IsPrintable(c)) continue;
    if (static_cast<int>(line.size()) >= maximum) {
      Send("\x07");
      continue;
    }
    if (capitals) c = static_cast<unsigned char>(platform::UpperAscii(static_cast<char>(c)));
    line += static_cast<char>(c);
    Send(echo_mask.empty() ? std::string(1, static_cast<char>(c)) : std::string(1, echo_mask[0]));
  }
}

std::string DoorKit::door_read_wrapped_line(int width, int tab, uint8_t colour) {
  width = std::clamp(width, 1, 255);
  if (tab < 1) tab = 1;
  door_set_colour(kBlack, colour, 0);
  std::string line = state.wrap_carry.substr(0, static_cast<size_t>(width));
  state.wrap_carry.clear();
  Send(line);
  for (;;) {
    unsigned char c = static_cast<unsigned char>(door_read_key());
    if (IsEnter(c)) {
      door_newline();
      return line;
    }
    if (IsErase(c)) {
      if (!line.empty()) {
        line.pop_back();
        door_backspace(' ');
      }
      continue;
    }
    if (c == 9) {
      int blanks = tab - static_cast<int>(line.size() % static_cast<size_t>(tab));
      blanks = std::min(blanks, width - static_cast<int>(line.size()));
      if (blanks > 0) {
        line.append(static_cast<size_t>(blanks), ' ');
        Send(std::string(static_cast<size_t>(blanks), ' '));
      }
      continue;
    }
    if (!IsPrintable(c)) continue;
    if (static_cast<int>(line.size()) < width) {
      line += static_cast<char>(c);
      Send(std::string(1, static_cast<char>(c)));
      continue;
    }
    // Past the width: the word after the last blank moves to the next line.
    size_t blank = line.find_last_of(' ');
    if (blank != std::string::npos && blank > 0) {
      std::string word = line.substr(blank + 1);
      for (size_t i = 0; i < word.size(); ++i) door_backspace(' ');
      state.wrap_carry = word + static_cast<char>(c);
      line.resize(blank + 1);
    } else {
      // No blank to break at: the line ends here and the key starts the next.
      state.wrap_carry = std::string(1, static_cast<char>(c));
    }
    door_newline();
    return line;
  }
}

std::string DoorKit::door_read_date(char separator) {
  std::string digits;
  auto shown = [&](size_t n) {
    // Characters on screen for n digits: a separator after the 2nd and 4th.
    return n + (n > 2 ? 1 : 0) + (n > 4 ? 1 : 0);
  };
  for (;;) {
    unsigned char c = static_cast<unsigned char>(door_read_key());
    if (IsEnter(c)) {
      if (digits.size() == 6) {
        door_newline();
        break;
      }
      Send("\x07");
      continue;
    }
    if (IsErase(c)) {
      if (digits.empty()) continue;
      size_t before = shown(digits.size());
      digits.pop_back();
      size_t after = shown(digits.size());
      for (size_t i = after; i < before; ++i) door_backspace(' ');
      continue;
    }
    if (c < '0' || c > '9') continue;
    if (digits.size() >= 6) {
      Send("\x07");
      continue;
    }
    std::string echo;
    if (digits.size() == 2 || digits.size() == 4) echo += separator;
    echo += static_cast<char>(c);
    digits += static_cast<char>(c);
    Send(echo);
  }
  return digits.substr(0, 2) + separator + digits.substr(2, 2) + separator + digits.substr(4, 2);
}

bool DoorKit::door_file_exists(std::string_view path) { return fs_.FileExists(path); }

void DoorKit::door_delete_file(std::string_view path) { fs_.DeleteFile(path); }

int64_t DoorKit::door_file_size(std::string_view path) {
  int64_t size = fs_.EntrySize(path);
  return size < 0 ? 0 : size;
}

std::string door_proper_case(std::string_view text) {
  std::string out(text);
  bool capital = true;
  for (char& ch : out) {
    // Written only where the case changes: this runs for every addressee a
    // Hudson scan compares.
    const char folded = capital ? platform::UpperAscii(ch) : platform::LowerAscii(ch);
    if (folded != ch) ch = folded;
    capital = (ch == ' ' || ch == '-');
  }
  return out;
}

std::string door_upper_case(std::string_view text) { return platform::UpperAsciiText(text); }

std::string door_add_backslash(std::string_view text) {
  return platform::WithTrailingBackslash(text);
}

std::string door_long_to_text(int64_t value) { return std::to_string(value); }

std::string door_int_to_text(int value) { return std::to_string(value); }

std::string door_real_to_text(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 15);
  // Halves round away from zero, as the DOS program printed them (printf
  // would round 1234.5 to the even 1234).
  const double scale = std::pow(10.0, decimals);
  if (std::isfinite(value) && std::fabs(value * scale) < 1e15) {
    value = std::round(value * scale) / scale;
  }
  // Room for the widest double in fixed notation with 15 decimals.
  char buffer[400];
  int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  if (n < 0 || n >= static_cast<int>(sizeof buffer)) return "0";
  return buffer;
}

int32_t door_text_to_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string door_date_text(platform::Clock& clock) {
  platform::LocalTime t = clock.Now();
  return platform::LastTwoDigits(t.month) + "-" + platform::LastTwoDigits(t.day) + "-" +
         platform::LastTwoDigits(t.year);
}

std::string door_time_text(platform::Clock& clock) {
  platform::LocalTime t = clock.Now();
  return platform::LastTwoDigits(t.hour) + ":" + platform::LastTwoDigits(t.minute) + ":" +
         platform::LastTwoDigits(t.second);
}

}  // namespace doorio
