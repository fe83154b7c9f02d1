// zark: reads the host's board list MBOARDS.DAT and its defaults in
// STATUS.DAT and writes VELTOR.DAT afresh, one AreaRecord per board.
#include "builder/zark.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "bases/kinds.h"
#include "data/area_record.h"
#include "data/config.h"
#include "data/record_file.h"
#include "doorio/colours.h"
#include "msgbase/file_routines.h"
#include "msgbase/kinds.h"
#include "platform/cp437.h"
#include "platform/dos_error.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "platform/linux_file_system.h"
#include "platform/run_error.h"
#include "platform/text.h"
#include "platform/version.h"

namespace builder {

namespace {

// '@' is the character just before 'A', so 27 values pass: '@' and the capital letters. Zero and
// lower case fail.
bool ValidFlag(uint8_t flag) { return flag >= '@' && flag <= 'Z'; }

// What keeps the door from finding an area's mail, or empty: its kind's note
// (a Fido area's directory, a Hudson base's directory or one of its files,
// that is not there); nothing for an area of no kind.
std::string MissingAreaNote(platform::FileSystem& fs, const data::MessageBoard& board) {
  const bases::BaseKind* kind = bases::KindOfBaseType(board.BaseType);
  if (kind == nullptr) return {};
  const std::string& path = board.Path;
  std::string drive = platform::UnmappedDriveText(path, [&](char d) { return fs.DriveMapped(d); });
  if (!drive.empty()) drive = " (" + drive + ")";
  return kind->missing_note(fs, path, drive);
}

// The new VELTOR.DAT while it is written: a file of its own beside the old
// one, made only where no entry is (never through a link planted at its
// name), which takes the old one's place in one step once its last record
// is written and on the disk. A door reading VELTOR.DAT meanwhile meets the
// old areas or the new ones, never a part. A run that stops before that
// removes it and leaves the old file as it was.
class NewAreaFile {
 public:
  NewAreaFile(platform::FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)) {}
  ~NewAreaFile() { Drop(); }
  NewAreaFile(const NewAreaFile&) = delete;
  NewAreaFile& operator=(const NewAreaFile&) = delete;

  uint16_t Create() {
    // What a zark killed half way left (nothing else takes an hour).
    msgbase::RemoveFilesOlderThan(fs_, dir_ + std::string(kPattern), 60 * 60);
    uint16_t rc = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      name_ = dir_ + "veltor-" + std::to_string(static_cast<long>(getpid()));
      if (attempt > 0) name_ += "-" + std::to_string(attempt);
      name_ += ".new";
      rc = file_.CreateNew(fs_, name_);
      if (rc != platform::kDosFileExists) break;
    }
    if (rc != 0) name_.clear();
    return rc;
  }
  uint16_t Write(const std::vector<uint8_t>& record) {
    return file_.Write(record.data(), record.size());
  }
  // Commits and closes the file, then renames it over `target`.
  uint16_t Replace(const std::string& target) {
    uint16_t rc = file_.Commit();
    const uint16_t closed = file_.Close();
    if (rc == 0) rc = closed;
    if (rc == 0) rc = fs_.ReplaceFile(name_, target);
    if (rc == 0) name_.clear();
    return rc;
  }
  void Drop() {
    if (file_.is_open()) file_.Close();
    if (!name_.empty()) fs_.DeleteFile(name_);
    name_.clear();
  }

  static constexpr std::string_view kPattern = "veltor-*.new";

 private:
  platform::FileSystem& fs_;
  std::string dir_;
  std::string name_;  // while there is a file of this run's to remove
  platform::DosFile file_;
};

struct CodeColour {
  int background;
  int foreground;
  bool blink;
};

// The host's colour codes "0" to "9" (or the bytes 0 to 9).
bool CodeColourOf(unsigned char code, CodeColour* out) {
  static const CodeColour kTable[10] = {
      {doorio::kBlack, doorio::kLightGreen, false},  // 0
      {doorio::kBlack, doorio::kLightGrey, false},   // 1
      {doorio::kBlack, doorio::kWhite, false},       // 2
      {doorio::kBlack, doorio::kLightCyan, false},   // 3
      {doorio::kBlack, doorio::kGreen, false},       // 4
      {doorio::kBlack, doorio::kYellow, false},      // 5
      {doorio::kCyan, doorio::kBlack, false},        // 6
      {doorio::kBlack, doorio::kRed, false},         // 7
      {doorio::kBlack, doorio::kLightRed, true},     // 8
      {doorio::kBlack, doorio::kLightBlue, false},   // 9
  };
  int digit = -1;
  if (code >= '0' && code <= '9') digit = code - '0';
  if (code <= 9) digit = code;
  if (digit < 0) return false;
  *out = kTable[digit];
  return true;
}

}  // namespace

void print_area_name(Console& console, std::string_view text) {
  if (text.find('\x03') == std::string_view::npos) {
    console.SetColour(doorio::kPlainColour);
    console.Write(text);
    return;
  }
  console.SetColours(doorio::kBlack, doorio::kPlainColour, false);
  std::string run;  // characters of one colour, written together
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x03') {
      run += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;  // a code byte at the very end
    CodeColour c;
    if (CodeColourOf(static_cast<unsigned char>(text[i + 1]), &c)) {
      if (!run.empty()) console.Write(run);
      run.clear();
      console.SetColours(c.background, c.foreground, c.blink);
    }
    ++i;
  }
  if (!run.empty()) console.Write(run);
}

void fill_area_record(const data::MessageBoard& b, const std::string& default_address,
                      const std::string& default_origin, uint8_t* record) {
  if (b.Kind > msgbase::kKindEchoNoType) platform::RunError(platform::kRangeCheck);
  // An area of a kind this build does not have (0: none, the door passes it
  // over) is a range failure.
  if (b.BaseType != 0 && bases::KindOfBaseType(b.BaseType) == nullptr) {
    platform::RunError(platform::kRangeCheck);
  }
  if (!ValidFlag(b.ReadFlag) || !ValidFlag(b.WriteFlag)) platform::RunError(platform::kRangeCheck);
  data::AreaRecord a;
  a.Name = b.Name;
  a.Kind = b.Kind;
  a.BaseType = b.BaseType;
  a.Origin = (b.Origin.empty() ? default_origin : b.Origin).substr(0, 65);
  a.HostText1 = b.HostText1;
  a.Address = b.OwnAddress != 0 ? data::AddressText(b.Zone, b.Net, b.Node, b.Point, b.AddressSuffix)
                                : default_address;
  a.Board = b.Board;
  a.Path = b.Path;
  // The board holds read flag, write flag, read level, write level; the area
  // record read flag, read level, write flag, write level.
  a.ReadFlag = static_cast<char>(b.ReadFlag);
  a.ReadLevel = b.ReadLevel;
  a.WriteFlag = static_cast<char>(b.WriteFlag);
  a.WriteLevel = b.WriteLevel;
  a.HostText2 = b.HostText2.substr(0, 16);
  a.Group = b.Group;
  a.HostText3 = b.HostText3;
  a.HostText4 = b.HostText4;
  a.EncodeInto(record);
}

static int RunZarkSteps(platform::FileSystem& fs, Console& con) {
  con.SetColours(doorio::kBlack, doorio::kPlainColour, false);
  con.ClearScreen();
  con.SetColour(doorio::kHeadingColour);
  con.Write("ZARK - Area datafile maker to VELTOR 2.00 for ZUP 2.6e.\n");
  con.Write("\n");
  con.SetColour(doorio::kLabelColour);
  int16_t counter = 0;

  // SHARE is always loaded on Linux: every file below is opened deny-none.
  std::string cfg_text;
  if (platform::ReadWholeFile(fs, "veltor.cfg", &cfg_text) != 0) {
    con.Write("\n");
    con.Write("VELTOR.CFG not found\n");
    return 0;
  }
  // Lines 1 to 3 through the backslash rule; zark has no use for the rest.
  const data::ConfigPaths paths = data::ParseConfig(cfg_text).paths;
  // A drive the folder dosdevices/ does not map is the likeliest set-up fault:
  // named before anything fails for it.
  std::string told;
  for (const std::string* dir : {&paths.work_dir, &paths.user_dir, &paths.area_dir}) {
    const std::string text =
        platform::UnmappedDriveText(*dir, [&](char d) { return fs.DriveMapped(d); });
    if (text.empty() || told.find(text) != std::string::npos) continue;
    con.Write(text + "\n");
    told += text;
  }

  con.Write("Making VELTOR.DAT for MBOARDS.DAT.\n");
  con.Write("\n");

  data::RecordReader boards(data::MessageBoard::kEncodedLength);
  if (boards.Open(fs, paths.area_dir + "MBOARDS.DAT", platform::Access::kReadWrite) != 0 &&
      boards.Open(fs, paths.area_dir + "MBOARDS.DAT", platform::Access::kReadOnly) != 0) {
    con.Write("\n");
    con.Write("Mboards.dat not found.\n");
    con.Write("\n");
    return 0;
  }

  data::RecordReader status_file(data::StatusRecord::kEncodedLength, 1);
  uint16_t rc = status_file.Open(fs, paths.work_dir + "STATUS.DAT", platform::Access::kReadOnly);
  if (rc != 0) platform::RunError(rc);
  std::vector<uint8_t> status_bytes(data::StatusRecord::kEncodedLength);
  status_file.ReadAt(0, status_bytes.data());
  const data::StatusRecord status = data::StatusRecord::DecodeFrom(status_bytes.data());
  const std::string default_address =
      data::AddressText(status.Zone, status.Net, status.Node, status.Point, status.AddressSuffix);
  const std::string& default_origin = status.Origin;

  con.SetColour(doorio::kLabelColour);
  con.Write("Default node number : ");
  con.SetColour(doorio::kValueColour);
  con.Write(default_address + "\n");
  con.SetColour(doorio::kLabelColour);
  con.Write("Default Origin line : ");
  con.SetColour(doorio::kValueColour);
  con.Write(default_origin + " (" + default_address + ")\n");
  con.Write("\n");
  status_file.Close();

  const std::string dat_name = paths.area_dir + "VELTOR.DAT";
  const bool had_dat = fs.FileExists(dat_name);
  NewAreaFile out(fs, paths.area_dir);
  try {
    rc = out.Create();
    if (rc != 0) platform::RunError(rc);

    // One output record, zero at the start and reused for every board.
    std::vector<uint8_t> record(data::AreaRecord::kEncodedLength, 0);
    // What was found for each path: many Hudson boards share one base.
    std::map<std::string, std::string> notes;
    int named = 0;
    while (const uint8_t* raw = boards.Next()) {
      const data::MessageBoard board = data::MessageBoard::DecodeFrom(raw);
      fill_area_record(board, default_address, default_origin, record.data());
      con.SetColour(doorio::kLabelColour);
      con.Write("Writing Area #");
      con.SetColour(doorio::kValueColour);
      con.Write(std::to_string(counter));
      con.SetColour(doorio::kLabelColour);
      con.Write(" - ");
      print_area_name(con, board.Name);
      con.GotoColumn(50);
      con.SetColour(doorio::kLabelColour);
      con.Write("- ");
      con.SetColour(doorio::kPathColour);
      con.Write(platform::UpperAsciiText(board.Path) + "\n");
      // The area is written all the same: the sysop may be about to make it.
      const std::string key = std::to_string(board.BaseType) + board.Path;
      auto found = notes.find(key);
      if (found == notes.end()) found = notes.emplace(key, MissingAreaNote(fs, board)).first;
      if (!found->second.empty()) {
        con.SetColour(doorio::kWarningColour);
        con.Write("   ! Area #" + std::to_string(counter) + ": " + found->second + "\n");
        ++named;
      }
      if (out.Write(record) != 0) platform::RunError(platform::kDiskWriteError);
      counter = static_cast<int16_t>(counter + 1);
    }

    if (named > 0) {
      con.Write("\n");
      con.SetColour(doorio::kWarningColour);
      con.Write(std::to_string(named) + (named == 1 ? " area names a directory or base that is not "
                                                      "there: the door finds no mail in it.\n"
                                                    : " areas name a directory or base that is not "
                                                      "there: the door finds no mail in them.\n"));
      con.Write("Mend their paths in the BBS's message boards and run zark again.\n");
    }
    rc = out.Replace(dat_name);
    if (rc != 0) platform::RunError(rc);
  } catch (const platform::ProgramEnd&) {
    // The new file goes; the doors keep the areas they had.
    out.Drop();
    con.Write("\n");
    con.SetColour(doorio::kWarningColour);
    con.Write(had_dat ? "VELTOR.DAT is left as it was.\n" : "No VELTOR.DAT is written.\n");
    throw;
  }
  con.Write("\n");
  con.SetColour(doorio::kPlainColour);
  con.Write("All done.\n");
  boards.Close();
  return 0;
}

// Turns a ProgramEnd into the exit code, with a run-time error line if it is a failure. Other
// exceptions pass through to zark_program_main, which answers 255.
int run_zark(platform::FileSystem& fs, Console& console) {
  try {
    return RunZarkSteps(fs, console);
  } catch (const platform::ProgramEnd& end) {
    if (end.failure) {
      char text[64];
      std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X.\n", end.code,
                    static_cast<unsigned>(end.segment), static_cast<unsigned>(end.offset));
      console.Write(text);
    }
    return end.code;
  }
}

const char kZarkUsage[] =
    "Usage: zark\n"
    "       zark --help | --version\n"
    "\n"
    "Builds the door's area file VELTOR.DAT from the BBS's MBOARDS.DAT and\n"
    "STATUS.DAT, in the folders that VELTOR.CFG in the current directory names.\n"
    "Run it after changing the message boards.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit codes: 0 done (or nothing to do: the message says why), 64 usage\n"
    "error, other numbers are run-time failures (see zark(1)).\n";

// The first of --help and --version wins, since kind changes only while it is still kRun. A wrong
// argument overrides both and stops the parse: "--help x" is a usage error.
ZarkCommand parse_zark_command_line(int argc, const char* const* argv) {
  ZarkCommand command;
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      if (command.kind == ZarkCommand::kRun) command.kind = ZarkCommand::kHelp;
    } else if (arg == "--version" || arg == "-V") {
      if (command.kind == ZarkCommand::kRun) command.kind = ZarkCommand::kVersion;
    } else {
      command.kind = ZarkCommand::kUsageError;
      // A lone "-" is too short to be an option and is reported as an operand.
      command.error = arg.size() > 1 && arg[0] == '-' ? "zark: unknown option '" + arg + "'"
                                                      : "zark: takes no operand ('" + arg + "')";
      return command;
    }
  }
  return command;
}

int zark_program_main(int argc, const char* const* argv) {
  const ZarkCommand command = parse_zark_command_line(argc, argv);
  switch (command.kind) {
    case ZarkCommand::kUsageError:
      std::fprintf(stderr, "%s\n%s", command.error.c_str(), kZarkUsage);
      return kZarkExitUsage;
    case ZarkCommand::kHelp:
      std::fputs(kZarkUsage, stdout);
      return 0;
    case ZarkCommand::kVersion:
      std::printf("zark %s\n", std::string(platform::kVeltorVersion).c_str());
      return 0;
    case ZarkCommand::kRun:
      break;
  }
  const bool tty = isatty(STDOUT_FILENO) == 1;
  const char* no_colour = std::getenv("NO_COLOR");
  const bool ansi = tty && (no_colour == nullptr || no_colour[0] == '\0');
  const bool utf8 = tty && platform::LocaleIsUtf8();
  int code = 0;
  try {
    platform::LinuxFileSystem fs;
    std::unique_ptr<Console> console = MakeStdoutConsole(ansi, utf8);
    code = run_zark(fs, *console);
    if (ansi) console->SetColours(doorio::kBlack, doorio::kPlainColour, false);
  } catch (...) {
    code = 255;
  }
  std::fflush(stdout);
  return code;
}

}  // namespace builder
