#include "doorio/door_kit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/door_harness.h"

namespace doorio {
namespace {

using fixtures::DoorHarness;
using fixtures::DropFile;
using namespace std::string_literals;

TEST(DropFileTest, StandardLayoutFillsTheState) {
  DoorHarness h;
  DropFile d;
  d.bbs_name = "The Dark Node";
  d.sysop_first = "SAM";
  // The expected "O'neil-Smith" fixes the casing rule: a letter after a hyphen starts a new word,
  // a letter after an apostrophe does not. The caller's name below keeps the case it has in the
  // file.
  d.sysop_last = "o'neil-smith";
  d.caller_first = "JOHN";
  d.caller_last = "DOE";
  d.security = 250;
  d.minutes = 42;
  h.StartCaller(d);
  const DoorState& s = h.kit.state;
  EXPECT_EQ(s.bbs_name, "THE DARK NODE");
  EXPECT_EQ(s.sysop_name, "Sam O'neil-Smith");
  EXPECT_EQ(s.caller_name, "JOHN DOE");
  EXPECT_EQ(s.caller_first_name, "JOHN");
  EXPECT_EQ(s.caller_last_name, "DOE");
  EXPECT_EQ(s.caller_location, "ANYTOWN, USA");
  EXPECT_EQ(s.security_level, 250);
  EXPECT_EQ(s.time_left, 42);
  EXPECT_TRUE(s.ansi);
  EXPECT_FALSE(s.local_mode);
}

TEST(DropFileTest, LenientAboutTheWaysBbsPackagesWriteIt) {
  struct Case {
    const char* name;
    std::string text;
    int level, minutes;
    bool ansi, local;
    const char* caller;
  };
  const Case cases[] = {
      {"lf ends, 12 lines, no last end", "BBS\nA\nB\nCOM2\n38400\n0\nAnn\nLee\nTown\n0\n10\n30", 10,
       30, false, false, "Ann Lee"},
      {"local logon, baud a number",
       "BBS\r\nA\r\nB\r\nCOM0\r\n0\r\n0\r\nAnn\r\n\r\nTown\r\n2\r\n5\r\n7\r\n-1\r\n", 5, 7, true,
       true, "Ann"},
      {"garbage numbers", "BBS\nA\nB\nCOMx\nfast\n0\nAnn\nLee\nTown\nyes\nhigh\nlots\n-1\n", 0, 0,
       false, true, "Ann Lee"},
      {"huge minutes", "BBS\nA\nB\nCOM1\n1\n0\nAnn\nLee\nT\n1\n1\n99999999999999999999\n-1\n", 1,
       32767, true, false, "Ann Lee"},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "BBS\nA\nB\nCOM1\n1\n0\nAnn\nLee\nT\n1\n9\n8\n",
       9, 8, true, false, "Ann Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    // The kit asks for "dorinfo2.def", so this read also relies on names being matched whatever
    // their case.
    h.dir.Write("DORINFO2.DEF", c.text);
    h.kit.door_init();
    h.kit.door_read_drop_file("2", "");
    EXPECT_EQ(h.kit.state.security_level, c.level);
    EXPECT_EQ(h.kit.state.time_left, c.minutes);
    EXPECT_EQ(h.kit.state.ansi, c.ansi);
    EXPECT_EQ(h.kit.state.local_mode, c.local);
    EXPECT_EQ(h.kit.state.caller_name, c.caller);
  }
}

// DOOR32.SYS: comm type, handle, baud, BBS software, user record, real name,
// handle, level, minutes, emulation, node.
TEST(DropFileTest, Door32LayoutFillsTheState) {
  struct Case {
    const char* name;
    std::string text;
    bool local, ansi;
    const char* caller;
    const char* first;
    const char* last;
    int level, minutes;
  };
  // Comm type 0 is what makes a caller local here, and emulation 0 means no ANSI. The name splits
  // at its first blank, so "Ann Marie Lee" gives "Ann" and "Marie Lee". The last case has an empty
  // real name, which makes the handle the caller's name, and stops after ten lines, so the node
  // line is not required.
  const Case cases[] = {
      {"telnet caller",
       "2\r\n7\r\n38400\r\nMystic 1.12\r\n5\r\nJohn Doe\r\nJohnny\r\n100\r\n45\r\n1\r\n3\r\n",
       false, true, "John Doe", "John", "Doe", 100, 45},
      {"local, ascii, lf ends", "0\n0\n0\nTalisman\n1\nAnn Marie Lee\nAnn\n20\n9\n0\n1\n", true,
       false, "Ann Marie Lee", "Ann", "Marie Lee", 20, 9},
      {"no real name: the handle", "1\n4\n9600\nBBS\n1\n\nZorro\n30\n60\n1\n", false, true, "Zorro",
       "Zorro", "", 30, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.dir.Write("node/DOOR32.SYS", c.text);
    h.kit.door_init();
    auto out = h.Run([&] { h.kit.door_read_drop_file_at("3", h.dir.Path("node")); });
    // The read has to return normally: -1 rules out an end with code 4 before the state is looked
    // at.
    EXPECT_EQ(out.code, -1);
    const DoorState& s = h.kit.state;
    EXPECT_EQ(s.local_mode, c.local);
    EXPECT_EQ(s.ansi, c.ansi);
    EXPECT_EQ(s.caller_name, c.caller);
    EXPECT_EQ(s.caller_first_name, c.first);
    EXPECT_EQ(s.caller_last_name, c.last);
    EXPECT_EQ(s.security_level, c.level);
    EXPECT_EQ(s.time_left, c.minutes);
    // The name reported is the one the kit asked for, in lower case and joined with a backslash,
    // not the spelling DOOR32.SYS has on disk.
    EXPECT_EQ(h.kit.drop_file_name(), h.dir.Path("node") + "\\door32.sys");
  }
}

// DOOR.SYS: 1 port, 4 node, 10 caller, 11 location, 15 level, 18 seconds,
// 19 minutes, 20 graphics, 35 the sysop (52-line layout only).
TEST(DropFileTest, DoorSysLayoutFillsTheState) {
  struct Case {
    const char* name;
    fixtures::DoorSys drop;
    bool local, ansi;
    const char* first;
    const char* last;
    int minutes;  // time_left: a part of a minute counts as one
    const char* sysop;
  };
  fixtures::DoorSys remote;  // 52 lines, COM1:, GR, an hour
  fixtures::DoorSys local_old;
  local_old.port = "COM0:";
  local_old.lines = 31;
  local_old.graphics = "NG";
  local_old.seconds = 0;  // no seconds: the minutes
  local_old.minutes = 20;
  local_old.caller = "Ann Marie Lee";
  local_old.line_end = "\n";
  fixtures::DoorSys seven_bit;
  seven_bit.graphics = "7E";
  seven_bit.seconds = 125;
  seven_bit.minutes = 2;
  seven_bit.caller = "Zorro";
  seven_bit.port = "com2";
  fixtures::DoorSys huge;
  huge.seconds = 2000000000;
  huge.graphics = "gr";
  const Case cases[] = {
      {"52 lines, a caller", remote, false, true, "JOHN", "DOE", 60, "Sam Sysop"},
      {"31 lines, local, plain, lf ends", local_old, true, false, "Ann", "Marie Lee", 20, ""},
      {"7-bit, seconds, one name", seven_bit, false, false, "Zorro", "", 3, "Sam Sysop"},
      {"huge seconds", huge, false, true, "JOHN", "DOE", 32767, "Sam Sysop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.dir.Write("node/DOOR.SYS", fixtures::DoorSysText(c.drop));
    h.kit.door_init();
    auto out = h.Run([&] { h.kit.door_read_drop_file_at("1", h.dir.Path("node")); });
    EXPECT_EQ(out.code, -1);
    const DoorState& s = h.kit.state;
    EXPECT_EQ(h.kit.drop_file_kind(), DropFileKind::kDoorSys);
    EXPECT_EQ(s.local_mode, c.local);
    EXPECT_EQ(s.ansi, c.ansi);
    EXPECT_EQ(s.caller_first_name, c.first);
    EXPECT_EQ(s.caller_last_name, c.last);
    EXPECT_EQ(s.caller_location, "ANYTOWN, USA");
    EXPECT_EQ(s.security_level, 100);
    EXPECT_EQ(s.time_left, c.minutes);
    EXPECT_EQ(s.sysop_name, c.sysop);
    EXPECT_EQ(s.bbs_name, "THE BBS");  // DOOR.SYS names no BBS
  }
}

// Each kind is read as its content shows, whatever the file is called; a file
// too short to show its kind is taken for the one its name says. The log's
// line names the file, the kind and what it gave.
TEST(DropFileTest, EachKindIsToldByItsContent) {
  const std::string dorinfo = fixtures::DropFileText(DropFile{});  // JOHN DOE
  fixtures::DoorSys door_sys_fields;
  door_sys_fields.caller = "MARY SMITH";
  door_sys_fields.seconds = 1505;
  door_sys_fields.node = 2;
  door_sys_fields.graphics = "NG";
  const std::string door_sys = fixtures::DoorSysText(door_sys_fields);
  const std::string door32 = "0\n5\n38400\nHost\n1\nAnn Lee\nAnn\n50\n30\n1\n3\n";
  struct Case {
    const char* name;  // of the file
    std::string text;
    DropFileKind kind;
    const char* report;  // after "Drop file <path> read as "
  };
  const Case cases[] = {
      {"DOOR.SYS", dorinfo, DropFileKind::kDorinfo,
       "DORINFO: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {"door32.sys", dorinfo, DropFileKind::kDorinfo,
       "DORINFO: JOHN DOE, level 100, 60 minutes, ANSI, node 3"},
      {"dorinfo1.def", door_sys, DropFileKind::kDoorSys,
       "DOOR.SYS: MARY SMITH, level 100, 25 minutes 5 seconds, plain text, node 3 (the file says "
       "2)"},
      {"DOOR32.SYS", door_sys, DropFileKind::kDoorSys,
       "DOOR.SYS: MARY SMITH, level 100, 25 minutes 5 seconds, plain text, node 3 (the file says "
       "2)"},
      {"callinfo.txt", door_sys, DropFileKind::kDoorSys,
       "DOOR.SYS: MARY SMITH, level 100, 25 minutes 5 seconds, plain text, node 3 (the file says "
       "2)"},
      {"DOOR.SYS", door32, DropFileKind::kDoor32,
       "DOOR32.SYS: Ann Lee, level 50, 30 minutes, ANSI, local logon, node 3"},
      {"dorinfo3.def", door32, DropFileKind::kDoor32,
       "DOOR32.SYS: Ann Lee, level 50, 30 minutes, ANSI, local logon, node 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " holding " + std::string(c.report).substr(0, 10));
    DoorHarness h;
    h.dir.Write(std::string("t/") + c.name, c.text);
    h.kit.door_init();
    auto out = h.Run([&] { h.kit.door_read_drop_file_at("3", h.dir.Path("t/") + c.name); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(h.kit.drop_file_kind(), c.kind);
    EXPECT_EQ(h.kit.drop_file_report(),
              "Drop file " + h.dir.Path("t/") + c.name + " read as " + c.report);
  }
}

// A file of none of the three shapes is refused, whatever its name, and the
// log says what it looked like; a short file of a kind its name says is told
// by what it lacks.
TEST(DropFileTest, AFileOfNoKindIsRefused) {
  const std::string none =
      "it is no DORINFO (a COM port on line 4), DOOR.SYS (a COM port on line 1) or DOOR32.SYS (0, "
      "1 or 2 on line 1, then numbers): ";
  struct Case {
    const char* name;
    std::string text;
    std::string logged;  // after "Unusable drop file t/<name>: "
    bool door_sys;       // the exit record says "Cannot Find Door.Sys"
  };
  const Case cases[] = {
      {"notes.txt", "Hello there\nthis is\nno drop file\nat all\n",
       none + "4 lines, the first \"Hello there\"", false},
      {"dorinfo1.def",
       "BBS\nSAM\nSYSOP\nLOCAL\n38400\n0\nJOHN\nDOE\nTOWN\n1\n100\n60\n",  // no COM on line 4
       none + "12 lines, the first \"BBS\"", false},
      {"DOOR.SYS", std::string(60, 'x') + "\n",
       none + "1 line, the first \"" + std::string(40, 'x') + "...\"", false},
      {"DOOR.SYS", "COM1:\r\n38400\r\n", "only 2 of 20 lines, no parity and what follows", true},
      {"door.sys", "COM1:\r38400\r8\r1\r",
       "only 1 of 20 lines, no baud rate and what follows "
       "(its lines end in CR alone)",
       true},
      {"DOOR.SYS", "", "it is empty", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    DoorHarness h;
    h.kit.state.log_node = "3";
    h.dir.Write(std::string("t/") + c.name, c.text);
    auto out = h.Run([&] { h.kit.door_read_drop_file_at("3", h.dir.Path("t/") + c.name); });
    EXPECT_EQ(out.code, 4);
    EXPECT_EQ(h.dir.Read("vltr3.log"), "11-03-93  14:05:00   Unusable drop file " +
                                           h.dir.Path("t/") + c.name + ": " + c.logged + "\r\n");
    EXPECT_EQ(h.kit.state.use_door_sys, c.door_sys);
  }
}

// DOOR.SYS gives seconds: the call ends when they run out, and time_left
// counts a part of a minute as a minute until then.
TEST(LimitsTest, TheSecondsOfADoorSysEndTheCall) {
  DoorHarness h;
  fixtures::DoorSys d;
  d.seconds = 90;
  d.minutes = 1;
  h.dir.Write("DOOR.SYS", fixtures::DoorSysText(d));
  h.kit.door_init();
  h.kit.door_read_drop_file_at("1", h.dir.Path("DOOR.SYS"));
  h.kit.door_open_port();
  EXPECT_EQ(h.kit.start_seconds_left(), 90);
  EXPECT_EQ(h.kit.state.time_left, 2);
  h.line.Wait(29 * 1000).Keys("a").Wait(2 * 1000).Keys("b");
  EXPECT_EQ(h.kit.door_read_key(), 'a');
  EXPECT_EQ(h.kit.state.time_left, 2);
  EXPECT_EQ(h.kit.door_read_key(), 'b');
  EXPECT_EQ(h.kit.state.time_left, 1);
  h.line.clear_received();
  auto out = h.Run([&] { h.kit.door_read_key(); });
  EXPECT_EQ(out.code, 2);
  EXPECT_EQ(h.clock.MonotonicMs(), 90 * 1000);
  EXPECT_EQ(out.received, "\r\nTime limit exceeded.\r\n");
}

// Where hosts put the drop file: a path to the file itself, or the node's
// folder holding dorinfo<node>.def, DORINFO1.DEF whatever the node,
// DOOR32.SYS or DOOR.SYS, taken in that order.
TEST(DropFileTest, AFileOrTheFolderHoldingIt) {
  const std::string dorinfo = fixtures::DropFileText(DropFile{});  // JOHN DOE, level 100
  const std::string door32 = "2\n5\n38400\nHost\n1\nAnn Lee\nAnn\n50\n30\n1\n3\n";
  fixtures::DoorSys mary;
  mary.caller = "MARY SMITH";
  const std::string door_sys = fixtures::DoorSysText(mary);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string path;  // relative to the BBS folder
    const char* caller;
    const char* read;  // the name of the file read, below the folder
  };
  const Case cases[] = {
      {"dorinfo of the node",
       {{"n/DORINFO3.DEF", dorinfo}, {"n/door32.sys", door32}},
       "n",
       "JOHN DOE",
       "n\\dorinfo3.def"},
      {"dorinfo1 whatever the node",
       {{"n/dorinfo1.def", dorinfo}, {"n/door32.sys", door32}},
       "n/",
       "JOHN DOE",
       "n/dorinfo1.def"},
      {"door32 alone", {{"n/door32.sys", door32}}, "n", "Ann Lee", "n\\door32.sys"},
      {"door32 before door.sys",
       {{"n/DOOR.SYS", door_sys}, {"n/DOOR32.SYS", door32}},
       "n",
       "Ann Lee",
       "n\\door32.sys"},
      {"door.sys alone", {{"n/DOOR.SYS", door_sys}}, "n", "MARY SMITH", "n\\door.sys"},
      {"the file itself", {{"t/door32.sys", door32}}, "t/door32.sys", "Ann Lee", "t/door32.sys"},
      {"a file of another name", {{"t/drop.txt", door32}}, "t/drop.txt", "Ann Lee", "t/drop.txt"},
      {"a dorinfo by path",
       {{"t/DORINFO1.DEF", dorinfo}},
       "t/DORINFO1.DEF",
       "JOHN DOE",
       "t/DORINFO1.DEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    for (const auto& [name, text] : c.files) h.dir.Write(name, text);
    h.kit.door_init();
    auto out = h.Run([&] { h.kit.door_read_drop_file_at("3", h.dir.Path(c.path)); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(h.kit.state.caller_name, c.caller);
    EXPECT_EQ(h.kit.drop_file_name(), h.dir.Path(c.read));
  }
}

TEST(DropFileTest, NoDropFileAtTheGivenPathEndsWithCodeFour) {
  DoorHarness h;
  h.kit.state.log_node = "01";
  h.dir.MakeDir("empty");
  auto out = h.Run([&] { h.kit.door_read_drop_file_at("2", h.dir.Path("empty")); });
  EXPECT_EQ(out.code, 4);
  // Each file looked for once, as a Linux path.
  const std::string dir = h.dir.Path("empty") + "/";
  EXPECT_EQ(h.dir.Read("vltr01.log"), "11-03-93  14:05:00   Could not find " + dir +
                                          "dorinfo2.def, " + dir + "dorinfo1.def, " + dir +
                                          "door32.sys or " + dir + "door.sys\r\n");
}

// A drop file too short to name the caller is none: the door ends with code 4
// and logs the file and what it lacks.
TEST(DropFileTest, EmptyOrShortFileEndsWithCodeFour) {
  struct Case {
    const char* name;
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"empty file", "", "Unusable drop file dorinfo2.def: it is empty\r\n"},
      {"byte order mark only", "\xEF\xBB\xBF", "Unusable drop file dorinfo2.def: it is empty\r\n"},
      {"three lines", "BBS\nA\nB",
       "Unusable drop file dorinfo2.def: only 3 of 12 lines, no communications port and what "
       "follows\r\n"},
      {"eleven lines", "BBS\nA\nB\nCOM1\n1\n0\nAnn\nLee\nT\n1\n9\n",
       "Unusable drop file dorinfo2.def: only 11 of 12 lines, no minutes left and what "
       "follows\r\n"},
      {"cr line ends", "BBS\rA\rB\rCOM1\r1\r0\rAnn\rLee\rT\r1\r9\r8\r",
       "Unusable drop file dorinfo2.def: only 1 of 12 lines, no sysop first name and what follows "
       "(its lines end in CR alone)\r\n"},
      // A line longer than any field is named as such, also when it is so long
      // that the lines after it were never read.
      {"a caller first name of 100000 characters",
       "BBS\nA\nB\nCOM1\n1\n0\n" + std::string(100000, 'x') + "\nLee\nT\n1\n9\n8\n",
       "Unusable drop file dorinfo2.def: line 7 is longer than 255 characters\r\n"},
      {"a location of 256 characters",
       "BBS\nA\nB\nCOM1\n1\n0\nAnn\nLee\n" + std::string(256, 'T') + "\n1\n9\n8\n",
       "Unusable drop file dorinfo2.def: line 9 is longer than 255 characters\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.kit.state.log_node = "01";
    h.dir.Write("dorinfo2.def", c.text);
    auto out = h.Run([&] { h.kit.door_read_drop_file("2", ""); });
    EXPECT_EQ(out.code, 4);
    EXPECT_EQ(h.dir.Read("vltr01.log"), std::string("11-03-93  14:05:00   ") + c.logged);
  }
}

TEST(DropFileTest, MissingFileLogsAndEndsWithCodeFour) {
  DoorHarness h;
  h.kit.state.log_node = "01";
  // Unlike door_read_drop_file_at, this call looks for a single name, built from the node, and the
  // log mentions only that one. With an empty directory the name carries no path.
  auto out = h.Run([&] { h.kit.door_read_drop_file("3", ""); });
  EXPECT_EQ(out.code, 4);
  EXPECT_EQ(h.dir.Read("vltr01.log"), "11-03-93  14:05:00   Could not find dorinfo3.def\r\n");
}

TEST(DoorLogTest, LineFormatAndFileName) {
  DoorHarness h;
  h.kit.state.log_node = "7";
  // 61,005 ms after 14:05:00 is 14:06:01, the odd 5 ms being dropped. The node text goes into the
  // file name unpadded, so "7" gives vltr7.log, and the second entry is appended to the first.
  h.clock.Advance(61 * 1000 + 5);
  h.kit.door_log("first");
  h.kit.door_log("second");
  EXPECT_EQ(h.dir.Read("vltr7.log"),
            "11-03-93  14:06:01   first\r\n11-03-93  14:06:01   second\r\n");
}

// Texts from files and callers reach the log with their control characters
// shown, never as raw bytes a terminal would act on: ^A to ^Z, else <NN>.
TEST(DoorLogTest, ControlCharactersAreShown) {
  struct Case {
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"JOHN\x1b[2J\x1b]0;owned\x07"
       "DOE",
       "JOHN<1B>[2J<1B>]0;owned^GDOE"},
      {"a\r\nb\tc\x1a", "a^M^Jb^Ic^Z"},
      {std::string("nul\0del\x7f\x1f", 9), "nul<00>del<7F><1F>"},
      {"Caf\x82 \xdb plain", "Caf\x82 \xdb plain"},  // code page 437 letters stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    DoorHarness h;
    h.kit.state.log_node = "7";
    h.kit.door_log(c.text);
    EXPECT_EQ(h.dir.Read("vltr7.log"), std::string("11-03-93  14:05:00   ") + c.logged + "\r\n");
  }
  // A caller's name from the drop file, in the line that logs his arrival.
  DoorHarness h;
  DropFile drop;
  drop.caller_first = "EVIL\x1b[31m";
  h.StartCaller(drop);
  h.kit.door_log(h.kit.state.caller_name + " entered VELTOR");
  EXPECT_NE(h.Log().find("EVIL<1B>[31m DOE entered VELTOR\r\n"), std::string::npos) << h.Log();
}

// A new log is never created through a symbolic link planted at its name; a
// log the sysop linked somewhere on purpose is written where it leads.
TEST(DoorLogTest, ANewLogIsNeverCreatedThroughAPlantedLink) {
  DoorHarness h;
  h.kit.state.log_node = "7";
  // The link's target does not exist yet, so writing through the link would create a file at a
  // place of the link's choosing.
  std::filesystem::create_symlink(h.dir.Path("elsewhere.txt"), h.dir.Path("vltr7.log"));
  h.kit.door_log("caller's text");
  EXPECT_FALSE(h.dir.Exists("elsewhere.txt"));
  // Once the target exists, the same link is followed. The rule depends on whether the write would
  // create a file, not on the name being a link.
  h.dir.Write("elsewhere.txt", "");
  h.kit.door_log("logged");
  EXPECT_NE(h.dir.Read("elsewhere.txt").find("logged\r\n"), std::string::npos);
}

TEST(OutputTest, ColourIsSentOnlyWhenItChanges) {
  DoorHarness h;
  h.StartCaller();
  h.line.clear_received();
  h.kit.door_write(0, 14, 0, "a");
  h.kit.door_write(0, 14, 0, "b");
  h.kit.door_write(1, 3, 1, "c");
  h.kit.door_set_colour(1, 3, 1);
  // Foreground 14 is 8 + 6, bright plus DOS brown, which becomes 1;33. Colour 3 becomes 36,
  // background 1 becomes 44 and blink becomes 5. The leading 0 in a sequence clears what was set
  // before; without it the "c" would still be bright from the 14. Neither "b" nor the last
  // door_set_colour changes the colour, so they add nothing.
  EXPECT_EQ(h.line.received(),
            "\x1b[0;1;33;40ma"
            "b"
            "\x1b[0;5;36;44mc");
  // 0x93 is the blink bit 0x80, background 1 in the next three bits (0x10) and foreground 3.
  EXPECT_EQ(h.kit.screen().AttributeAt(1, 3), 0x93);
}

TEST(OutputTest, WithoutAnsiNoEscapeIsEverSent) {
  DoorHarness h;
  DropFile d;
  d.graphics = 0;
  h.StartCaller(d);
  h.line.clear_received();
  h.kit.door_write(0, 14, 1, "a");
  h.kit.door_goto(5, 5);
  h.kit.door_clear_screen();
  h.kit.door_write_line(0, 12, 0, "b");
  h.kit.door_backspace(' ');
  // Without ANSI a clear is a form feed, and door_goto sends nothing because it has no plain
  // equivalent. Erasing is backspace, the character, backspace, which needs no escape either.
  EXPECT_EQ(h.line.received(),
            "a\x0c"
            "b\r\n\b \b");
  // The local screen still shows colours.
  EXPECT_EQ(h.kit.screen().AttributeAt(1, 1), 0x0C);
}

// A background colour the BBS left set would fill the cleared screen: the
// first clear resets the attributes once.
TEST(OutputTest, ClearScreenAndGotoWithAnsi) {
  DoorHarness h;
  h.StartCaller();
  h.line.clear_received();
  h.kit.door_clear_screen();
  h.kit.door_goto(3, 40);
  h.kit.door_clear_screen();
  h.kit.door_goto(3, 40);
  // The attribute reset stands only before the first clear. The second door_goto must be sent
  // although it names the same place, because the clear in between moved the cursor home.
  EXPECT_EQ(h.line.received(), "\x1b[0m\x1b[2J\x1b[H\x1b[3;40H\x1b[2J\x1b[H\x1b[3;40H");
  EXPECT_EQ(h.kit.screen().row(), 3);
  EXPECT_EQ(h.kit.screen().column(), 40);
}

// The local screen is what the bytes sent to the caller show: the kit's own
// colour, cursor and clear sequences, also after a text that left a sequence
// of its own open (a message holding an ESC).
TEST(OutputTest, TheLocalScreenIsWhatTheBytesSentShow) {
  const struct {
    const char* name;
    std::string open;  // the text that may leave a sequence open
  } cases[] = {{"no open sequence", "plain"}, {"an ESC", "esc\x1b"}, {"ESC [ 3", "csi\x1b[3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.StartCaller();
    h.line.clear_received();
    h.kit.door_clear_screen();
    h.kit.door_write(0, 14, 0, "Area: ");
    h.kit.door_write_line(0, 11, 0, "General");
    h.kit.door_goto(2, 20);
    h.kit.door_write(0, 3, 0, c.open);
    h.kit.door_write(1, 12, 1, "red");
    h.kit.door_write(0, 3, 0, c.open);
    h.kit.door_goto(5, 70);
    h.kit.door_write_line(0, 10, 0, "wraps past the end of the row");
    h.kit.door_write(0, 3, 0, c.open);
    h.kit.door_clear_screen();
    h.kit.door_write(0, 15, 0, "after the clear");

    Screen terminal;
    terminal.Apply(h.line.received());
    for (int row = 1; row <= Screen::kScrollRows; ++row) {
      EXPECT_EQ(h.kit.screen().RowText(row), terminal.RowText(row)) << row;
      for (int column = 1; column <= Screen::kColumns; ++column) {
        ASSERT_EQ(h.kit.screen().AttributeAt(row, column), terminal.AttributeAt(row, column))
            << row << "," << column;
      }
    }
    EXPECT_EQ(h.kit.screen().row(), terminal.row());
    EXPECT_EQ(h.kit.screen().column(), terminal.column());
  }
}

TEST(OutputTest, LocalWriteNeverReachesTheCaller) {
  DoorHarness h;
  h.StartCaller();
  h.line.clear_received();
  h.kit.local_write("Msg # 5\r\n");
  EXPECT_EQ(h.line.received(), "");
  // The console gets the text with its line end, while the screen model takes CR LF as cursor
  // movement and keeps only the visible characters in row 1.
  EXPECT_EQ(h.console.text(), "Msg # 5\r\n");
  EXPECT_EQ(h.kit.screen().RowText(1), "Msg # 5");
}

// A caller who answers only what he has seen: every byte of a prompt must be
// on his line before the door waits for his key.
class AnswersWhatItSees : public Line {
 public:
  AnswersWhatItSees(std::string prompt, char answer)
      : prompt_(std::move(prompt)), answer_(answer) {}
  bool Open() override { return true; }
  void Close() override {}
  // Answers once, and only if the whole prompt has arrived; otherwise it reports a hang-up, so a
  // door that waits too early ends with code 1 instead of hanging the test. The escapes are
  // stripped first because the prompt is written in three colours, and the sequences between its
  // parts would defeat the search.
  LineEvent ReadByte(int, unsigned char* byte) override {
    ++reads_;
    if (answered_ || fixtures::StripEscapes(seen_).find(prompt_) == std::string::npos) {
      return LineEvent::kHangup;
    }
    answered_ = true;
    *byte = static_cast<unsigned char>(answer_);
    return LineEvent::kByte;
  }
  // Counts calls rather than bytes, so the test can tell one collected write from several small
  // ones.
  bool Write(const char* data, size_t size) override {
    seen_.append(data, size);
    ++writes_;
    return true;
  }
  std::string prompt_;
  char answer_;
  std::string seen_;
  bool answered_ = false;
  int reads_ = 0;
  int writes_ = 0;
};

TEST(OutputTest, APromptIsOnTheLineBeforeTheDoorWaits) {
  DoorHarness h;
  h.StartCaller();
  AnswersWhatItSees caller("Would you like to read this message? (Y/N) : ", 'y');
  // A second kit on the answering line. It shares the harness's file system and so finds the drop
  // file there, but its state and its collected output are its own.
  DoorKit kit(caller, h.fs);
  kit.door_init();
  kit.door_read_drop_file("1", "");
  ASSERT_TRUE(kit.door_open_port());
  char key = 0;
  auto out = h.Run([&] {
    kit.door_clear_screen();
    kit.door_write(0, 3, 0, "Would you like to read this message?");
    kit.door_write(0, 14, 0, " (Y/N)");
    kit.door_write(0, 15, 0, " : ");
    key = kit.door_read_key();
  });
  EXPECT_EQ(out.code, -1);
  EXPECT_EQ(key, 'y');
  // The screen went out in one write, as one packet to a telnet caller.
  EXPECT_EQ(caller.writes_, 1);
  // These few bytes are far below kFlushBytes (16384), the size at which the kit sends without
  // being asked, so they stay collected.
  kit.door_write(0, 7, 0, "later");
  EXPECT_EQ(caller.writes_, 1);  // collected until the next wait or the end
  kit.door_flush();
  EXPECT_EQ(caller.writes_, 2);
  EXPECT_TRUE(caller.seen_.ends_with("later"));
}

TEST(OutputTest, FailedWriteIsALostCarrier) {
  DoorHarness h;
  h.StartCaller();
  h.line.set_write_fails(true);
  // Output goes out when the door next waits for the caller: the failed write
  // ends the door there.
  auto out = h.Run([&] {
    h.kit.door_write(0, 7, 0, "hello");
    // door_write has returned normally even though the line is dead, so program code after a write
    // may still run. The wait flushes first, and there the loss becomes code 1.
    h.kit.door_read_key();
  });
  EXPECT_EQ(out.code, 1);
}

// A caller whose side reads nothing blocks the door's writes. Such a write
// still ends: at the time limit (2), or after the idle limit without the line
// taking a byte (1, a lost carrier), whether it was waiting for a key or
// sending a page; a line that took the first bytes in time counts anew.
TEST(OutputTest, AWriteTheLineNeverTakesEndsAtTheTimeOrTheIdleLimit) {
  struct Case {
    const char* name;
    int minutes;
    bool at_key;  // the output goes out at a wait for a key, else as a full page
    int code;
    int64_t ended_ms;
  };
  const Case cases[] = {
      {"idle limit at a key", 60, true, 1, DoorKit::kIdleLimitMs},
      {"idle limit while paging", 60, false, 1, DoorKit::kIdleLimitMs},
      {"time limit at a key", 3, true, 2, 180 * 1000},
      {"time limit while paging", 3, false, 2, 180 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    DropFile d;
    d.minutes = c.minutes;
    h.StartCaller(d);
    h.line.Keys("a");
    h.line.set_write_stalls(true);
    auto out = h.Run([&] {
      if (c.at_key) {
        h.kit.door_write(0, 7, 0, "hello");
        h.kit.door_read_key();
      } else {
        for (int i = 0; i < 1000; ++i) h.kit.door_write_line(0, 7, 0, std::string(79, 'x'));
      }
    });
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(h.clock.MonotonicMs(), c.ended_ms);
    // Nothing more is tried on the line: the end is not told to a caller who
    // cannot read it.
    const int64_t ended = h.clock.MonotonicMs();
    h.kit.door_write(0, 7, 0, "goodbye");
    h.kit.door_flush();
    EXPECT_EQ(h.clock.MonotonicMs(), ended);
  }
}

// Keys typed, the line door_read_line returns.
TEST(InputTest, LineInputFiltersTheRawLine) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;
  };
  // Some literals are split after a hex escape because \x takes as many hex digits as follow:
  // "\x01b" would be a single escape. The s suffix keeps strings with a NUL whole, where a plain
  // literal would stop at it. In the erase case "abc" loses c and b before d is added, giving
  // "ad". A doubled 255 is telnet's way of sending one data byte 255, so it comes through as a
  // key.
  const Case cases[] = {
      {"plain", "abc\r", "abc"},
      {"cr lf is one enter", "ab\r\ncd\r", "ab"},
      {"cr nul is one enter", "ab\r\0cd\r"s, "ab"},
      {"lf alone ends the line", "ab\n", "ab"},
      {"backspace and del erase",
       "abc\b\x7f"
       "d\r",
       "ad"},
      {"erase on empty line", "\b\bx\r", "x"},
      {"telnet option commands",
       "a\xff\xfb\x01"
       "b\xff\xfd\x03"
       "c\r",
       "abc"},
      {"telnet subnegotiation",
       "a\xff\xfa\x18\x00xterm\xff\xf0"
       "b\r"s,
       "ab"},
      {"telnet escaped 255", "a\xff\xff\r", "a\xff"},
      {"telnet two-byte command",
       "a\xff\xf1"
       "b\r",
       "ab"},
      {"cursor keys skipped", "a\x1b[A\x1b[1;5Cb\x1bOPc\r", "abc"},
      {"control bytes ignored",
       "a\x01\x02\x03\x1a"
       "b\r",
       "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.StartCaller();
    h.line.Keys(c.keys);
    std::string got;
    auto out = h.Run([&] { got = h.kit.door_read_line("", false, 40); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(got, c.line);
  }
}

TEST(InputTest, LineInputEchoMaskCapitalsMaximum) {
  // The three lines are queued up front, and a read takes keys only through its own Enter, leaving
  // the rest for the next read.
  DoorHarness h;
  h.StartCaller();
  h.line.Keys("secret\r").Keys("abcdef\r").Keys("hello!\r");
  h.line.clear_received();
  EXPECT_EQ(h.kit.door_read_line("*", false, 10), "secret");
  EXPECT_EQ(h.line.received(), "******\r\n");
  h.line.clear_received();
  EXPECT_EQ(h.kit.door_read_line("", true, 3), "ABC");
  // With a maximum of 3, the keys d, e and f are refused with one BEL apiece, and Enter is still
  // accepted on the full line.
  EXPECT_EQ(h.line.received(), "ABC\a\a\a\r\n");
  // A maximum of 0 is allowed: no key of "hello!" is kept, yet Enter still ends the line.
  EXPECT_EQ(h.kit.door_read_line("", false, 0), "");
}

TEST(InputTest, BinaryNoiseAndOverlongLinesNeverHang) {
  DoorHarness h;
  h.StartCaller();
  std::string noise;
  // 7919 is odd, so any 256 steps in a row produce each byte value once, including CR, ESC and
  // telnet's 255. The sequence starts 13, 252, 235 and is the same on every run, so a failure can
  // be repeated.
  for (int i = 0; i < 20000; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  h.line.Keys(noise).Keys(std::string(1000, 'x')).Keys("\r");
  auto out = h.Run([&] {
    // The loop has no exit of its own: it is left only when a read ends the door, which Run turns
    // into the code checked below.
    for (;;) {
      std::string line = h.kit.door_read_line("", false, 255);
      EXPECT_LE(line.size(), 255u);
    }
  });
  // Lines end until the script runs dry; then the idle line times out.
  EXPECT_EQ(out.code, 3);
}

TEST(InputTest, WrappedLineCarriesTheLastWord) {
  DoorHarness h;
  h.StartCaller();
  std::string typed = std::string(60, 'a') + " wrapping";  // 69 characters
  typed += " wor";                                         // 73rd key passes column 72
  // The 73rd key, r, does not fit. The line is cut after its last blank, which leaves 60 + 9 + 1 =
  // 70 characters, and "wo" is erased from the screen and carried together with the r. The
  // remaining "d" then completes "word" on the next line.
  h.line.Keys(typed).Keys("d\r");
  std::string first = h.kit.door_read_wrapped_line(72, 8, 15);
  EXPECT_EQ(first, std::string(60, 'a') + " wrapping ");
  EXPECT_EQ(h.kit.state.wrap_carry, "wor");
  std::string second = h.kit.door_read_wrapped_line(72, 8, 15);
  EXPECT_EQ(second, "word");
  EXPECT_EQ(h.kit.state.wrap_carry, "");
  // Checks the erasing as the caller sees it: had "wo" stayed on the screen, it would stand
  // between "wrapping" and the line break.
  std::string screen = h.CallerScreen();
  EXPECT_NE(screen.find(std::string(60, 'a') + " wrapping\nword"), std::string::npos) << screen;
}

TEST(InputTest, WrappedLineWithoutBlankAndTabs) {
  DoorHarness h;
  h.StartCaller();
  h.line.Keys(std::string(10, 'x') + "yz\r").Keys("a\tb\t\r");
  EXPECT_EQ(h.kit.door_read_wrapped_line(10, 8, 15), std::string(10, 'x'));
  EXPECT_EQ(h.kit.state.wrap_carry, "y");
  // The carried key starts the next line; z follows it.
  EXPECT_EQ(h.kit.door_read_wrapped_line(10, 8, 15), "yz");
  // The first tab fills from column 1 to 8. After the b the next multiple would be 16, but the
  // width is 10, so the second tab adds a single blank and does not cause a wrap.
  EXPECT_EQ(h.kit.door_read_wrapped_line(10, 8, 15), "a       b ");
}

TEST(InputTest, DateInputInsertsSeparators) {
  DoorHarness h;
  h.StartCaller();
  // The x is refused, and so is the first Enter, with only two digits in. The two backspaces take
  // back 3 and 1, leaving 12, and 0193 completes the date. The separators are never typed.
  h.line.Keys("1x2\r31").Keys("\b\b0193\r");
  h.line.clear_received();
  EXPECT_EQ(h.kit.door_read_date('/'), "12/01/93");
  EXPECT_EQ(fixtures::StripEscapes(h.line.received()), "12/01/93\n");
}

TEST(LimitsTest, IdleTimeoutAfterFiveMinutes) {
  DoorHarness h;
  h.StartCaller();
  // 299,000 ms is one second short of the limit. Taking the key must restart the count, because
  // the second wait is expected to last the full 300,000 ms. The caller's minutes have to outlast
  // both waits, 599 seconds, or the end would be code 2.
  h.line.Wait(4 * 60 * 1000 + 59 * 1000).Keys("a");
  EXPECT_EQ(h.kit.door_read_key(), 'a');
  int64_t before = h.clock.MonotonicMs();
  auto out = h.Run([&] { h.kit.door_read_key(); });
  EXPECT_EQ(out.code, 3);
  EXPECT_EQ(h.clock.MonotonicMs() - before, DoorKit::kIdleLimitMs);
}

// Bytes that are no key (a telnet client's keep-alive every 20 s, NULs, a
// skipped cursor-key sequence) do not hold the node: the five minutes run from
// the last key taken, and the caller is told before the line drops.
TEST(LimitsTest, OnlyKeysRestartTheIdleTime) {
  struct Case {
    const char* name;
    std::string noise;
  };
  const Case cases[] = {{"telnet NOP", "\xff\xf1"},
                        {"telnet option", "\xff\xfb\x1f"},
                        {"NUL", std::string(1, '\0')},
                        {"cursor key", "\x1b[A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.StartCaller();
    // The noise goes on for 20 x 20 = 400 seconds, past the 300-second limit. If it restarted the
    // idle time, the door would end later than the moment checked below.
    for (int i = 0; i < 20; ++i) h.line.Wait(20 * 1000).Keys(c.noise);
    h.line.clear_received();
    auto out = h.Run([&] { h.kit.door_read_key(); });
    EXPECT_EQ(out.code, 3);
    EXPECT_EQ(h.clock.MonotonicMs(), DoorKit::kIdleLimitMs);
    EXPECT_EQ(out.received, "\r\nInactivity timeout.\r\n");
  }
}

TEST(LimitsTest, TimeLimitIsToldBeforeTheLineDrops) {
  DoorHarness h;
  DropFile d;
  // One minute runs out long before the five idle minutes, so the time limit is what ends this
  // wait.
  d.minutes = 1;
  h.StartCaller(d);
  h.line.clear_received();
  auto out = h.Run([&] { h.kit.door_read_line("", false, 10); });
  EXPECT_EQ(out.code, 2);
  EXPECT_EQ(out.received, "\r\nTime limit exceeded.\r\n");
  EXPECT_NE(h.LocalScreen().find("Time limit exceeded."), std::string::npos);
}

TEST(LimitsTest, TimeLeftCountsDownAndEndsTheDoor) {
  DoorHarness h;
  DropFile d;
  d.minutes = 3;
  h.StartCaller(d);
  // Only whole minutes count as used: 60 s leaves 2 of 3, and 121 s is still two minutes, leaving
  // 1. The last wait therefore ends at 180 s, 59 s after the b.
  h.line.Wait(60 * 1000).Keys("a").Wait(61 * 1000).Keys("b");
  EXPECT_EQ(h.kit.door_read_key(), 'a');
  EXPECT_EQ(h.kit.state.time_left, 2);
  EXPECT_EQ(h.kit.door_read_key(), 'b');
  EXPECT_EQ(h.kit.state.time_left, 1);
  int64_t before = h.clock.MonotonicMs();
  auto out = h.Run([&] { h.kit.door_read_key(); });
  EXPECT_EQ(out.code, 2);
  EXPECT_EQ(h.kit.state.time_left, 0);
  // Ended at the third minute of the call, before any idle timeout.
  EXPECT_EQ(h.clock.MonotonicMs(), 180 * 1000);
  EXPECT_LT(h.clock.MonotonicMs() - before, DoorKit::kIdleLimitMs);
}

// A pause of the door's own (a write waiting for another program's lock)
// keeps the limits: the time runs out in it, and the idle time counts from
// the caller's last key; what he types meanwhile is read afterwards.
TEST(LimitsTest, APauseWatchesTheTimeAndIdleLimits) {
  {
    DoorHarness h;
    h.StartCaller();
    h.line.Keys("a");
    EXPECT_EQ(h.kit.door_read_key(), 'a');
    h.kit.door_write(0, 7, 0, "wait");
    const int64_t before = h.clock.MonotonicMs();
    h.kit.door_pause(2500);
    EXPECT_EQ(h.clock.MonotonicMs() - before, 2500);
    EXPECT_EQ(h.line.received().substr(h.line.received().size() - 4), "wait");  // sent first
    h.line.Keys("b");
    EXPECT_EQ(h.kit.door_read_key(), 'b');
  }
  {
    DoorHarness h;
    DropFile d;
    d.minutes = 1;
    h.StartCaller(d);
    h.clock.Advance(50 * 1000);
    h.line.clear_received();
    auto out = h.Run([&] { h.kit.door_pause(60 * 1000); });
    EXPECT_EQ(out.code, 2);
    EXPECT_EQ(h.clock.MonotonicMs(), 60 * 1000);
    EXPECT_EQ(out.received, "\r\nTime limit exceeded.\r\n");
  }
  {
    DoorHarness h;
    h.StartCaller();
    h.line.Keys("a");
    EXPECT_EQ(h.kit.door_read_key(), 'a');
    h.clock.Advance(DoorKit::kIdleLimitMs - 30 * 1000);
    const int64_t before = h.clock.MonotonicMs();
    auto out = h.Run([&] { h.kit.door_pause(60 * 1000); });
    EXPECT_EQ(out.code, 3);
    EXPECT_EQ(h.clock.MonotonicMs() - before, 30 * 1000);
    EXPECT_EQ(out.received, "\r\nInactivity timeout.\r\n");
  }
}

TEST(LimitsTest, LineEventsEndTheDoorWithTheirCodes) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*script)(fixtures::ScriptedLine&);
    int code;
  };
  // The last two scripts stop halfway through a sequence. The code that reads the rest of it must
  // notice a line event just as an ordinary key wait does.
  const Case cases[] = {
      {"end of file", [](fixtures::ScriptedLine& l) { l.EndOfFile(); }, 1},
      {"hang-up", [](fixtures::ScriptedLine& l) { l.Hangup(); }, 1},
      {"SIGTERM", [](fixtures::ScriptedLine& l) { l.Terminate(); }, 8},
      {"SIGINT or SIGQUIT", [](fixtures::ScriptedLine& l) { l.Break(); }, 255},
      {"hang-up inside an escape sequence",
       [](fixtures::ScriptedLine& l) { l.Keys("\x1b[").Hangup(); }, 1},
      {"hang-up inside a telnet command",
       [](fixtures::ScriptedLine& l) { l.Keys("\xff\xfa").Hangup(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.StartCaller();
    c.script(h.line);
    auto out = h.Run([&] { h.kit.door_read_line("", false, 10); });
    EXPECT_EQ(out.code, c.code);
  }
}

TEST(ConversionTest, CaseNumbersAndBackslash) {
  // Letters after a blank or hyphen become capitals, the others small, and the double blank is
  // kept.
  EXPECT_EQ(door_proper_case("jOHN mc-DOUGAL  x"), "John Mc-Dougal  X");
  // Only ASCII letters change; the code page byte 0x81 passes through as it is.
  EXPECT_EQ(door_upper_case("abc\x81z"), "ABC\x81Z");
  EXPECT_EQ(door_add_backslash("C:\\BBS"), "C:\\BBS\\");
  EXPECT_EQ(door_add_backslash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(door_add_backslash("/bbs/"), "/bbs/");
  // An empty text becomes the root, not the current directory, so code for which empty means
  // current must not pass it through here.
  EXPECT_EQ(door_add_backslash(""), "\\");
  EXPECT_EQ(door_long_to_text(-1234567890123), "-1234567890123");
  EXPECT_EQ(door_real_to_text(2.5, 2), "2.50");
  EXPECT_EQ(door_real_to_text(1.0 / 3, 0), "0");
  // Leading blanks and a sign are accepted, reading stops at the first character that is no digit,
  // and text without a number gives 0. Values out of range stop at the int32 limits instead of
  // wrapping round.
  const std::pair<const char*, int32_t> numbers[] = {{"", 0},
                                                     {"12", 12},
                                                     {"123abc", 123},
                                                     {"abc", 0},
                                                     {"  7", 7},
                                                     {"-5", -5},
                                                     {"99999999999999", INT32_MAX},
                                                     {"-99999999999999", INT32_MIN},
                                                     {"+3", 3}};
  for (const auto& [text, value] : numbers) EXPECT_EQ(door_text_to_int(text), value) << text;
}

TEST(ConversionTest, DateAndTimeTexts) {
  // The single-digit month, day, hour, minute and second show the padding to two digits, and 2005
  // shows that the year keeps its zero as "05".
  platform::FakeClock clock({2005, 1, 9, 7, 3, 4, 0});
  EXPECT_EQ(door_date_text(clock), "01-09-05");
  EXPECT_EQ(door_time_text(clock), "07:03:04");
}

}  // namespace
}  // namespace doorio
