// Writes the seed corpus of every harness: a few sound files laid out by the
// fixture writers, and a few damaged ones.
//
//   fuzz_seeds fuzz/corpus
//
// Each harness's seeds go to <folder>/<harness>/ (the harness name without
// "_fuzz"); files of the same name are replaced.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "fixtures/jam_files.h"
#include "fixtures/squish_files.h"
#include "fuzz/fuzz_support.h"

namespace {

using fixtures::Bytes;

// Set once by main from its argument before the first builder runs; Seed puts it in front of each
// path it writes, so no builder may run earlier.
std::string root;

// Builds the string from the iterator pair, so NUL bytes inside a record are kept; going through a
// C string would end it at the first one.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Writes one seed to root/harness/name. Binary mode keeps CR, LF and 0x1A bytes exactly as given,
// and trunc replaces the content of an earlier run. Nothing is deleted, so a seed renamed here
// leaves its old file in the corpus. An empty string still makes a file, of length 0.
void Seed(const std::string& harness, const std::string& name, const std::string& bytes) {
  const std::string dir = root + "/" + harness;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the first size bytes. A size past the end is allowed and gives the whole string, since
// substr clamps its count.
std::string Cut(const std::string& bytes, size_t size) { return bytes.substr(0, size); }

// Seeds for the drop file harness. The drop and door_sys objects are changed step by step between
// seeds, so each later seed also carries the earlier changes; moving a Seed call changes its
// bytes.
void DropFiles() {
  fixtures::DropFile drop;
  Seed("drop_file", "remote", fixtures::DropFileText(drop));
  drop.com_port = 0;
  drop.graphics = 0;
  drop.line_end = "\n";
  drop.caller_last = ".";
  Seed("drop_file", "local_lf", fixtures::DropFileText(drop));
  // A fresh object, so that the local caller's settings above do not carry over: this seed differs
  // from the defaults only in the two figures and the 300-character name.
  fixtures::DropFile odd;
  odd.minutes = -5;
  odd.security = 99999;
  odd.caller_first = std::string(300, 'x');
  Seed("drop_file", "odd_figures", fixtures::DropFileText(odd));
  Seed("drop_file", "short", "VELTOR BBS\r\nSAM\r\n\r\nCOM");
  // The first byte chooses the name and the way (see the harness).
  fixtures::DoorSys door_sys;
  Seed("drop_file", "door_sys", "\x02" + fixtures::DoorSysText(door_sys));
  door_sys.lines = 31;
  door_sys.port = "COM0:";
  door_sys.graphics = "7E";
  door_sys.seconds = 61;
  door_sys.line_end = "\n";
  Seed("drop_file", "door_sys_old_local", "\x03" + fixtures::DoorSysText(door_sys));
  // The selector byte stands in a literal of its own because a hex escape takes every hex digit
  // after it: "\x01" joined to "2" in one literal would be the single byte 0x12.
  Seed("drop_file", "door32",
       "\x01"
       "2\r\n5\r\n38400\r\nMY BBS\r\n1\r\nJohn Doe\r\nJohnny\r\n100\r\n60\r\n1\r\n1\r\n");
  Seed("drop_file", "no_kind", "\x03[drop]\r\nnode=1\r\n");
}

// Configuration texts that vary the line ends (CRLF, LF alone, CR CR LF), the count line (a
// number, a number between a blank and a word, no number, a negative one) and the length of the
// lines.
void Configs() {
  Seed("config", "two_bases",
       "C:\\BBS\r\nC:\\BBS\\USERS\r\nC:\\BBS\\DATA\\\r\n2\r\nC:\\MSGS\r\n/msgs/b\r\n");
  Seed("config", "lf_only", "/bbs/\n/bbs/users\n/bbs/data\n 1 base\nC:\\MSGS\n");
  Seed("config", "not_a_number", "a\r\nb\r\nc\r\nnine\r\n");
  // The 0x1A byte falls in the middle, with more lines behind it. The literal is split there so
  // that the escape does not take in the digit 2.
  Seed("config", "short_with_eof",
       "only one line\r\n\x1a"
       "2\r\nafter the mark\r\n");
  Seed("config", "long_lines", std::string(300, 'd') + "\r\r\n-32768\n" + std::string(260, 'e'));
}

// Fills an area record with the fields the seeds vary and fixed values for the rest. Kind is 1
// here whatever the type; Board is 0 in the calls for types 1 and 3.
data::AreaRecord Area(const std::string& name, uint8_t type, uint8_t board,
                      const std::string& path) {
  data::AreaRecord a;
  a.Name = name;
  a.Kind = 1;
  a.BaseType = type;
  a.Board = board;
  a.Path = path;
  a.Address = "2:250/10";
  a.Origin = "Test BBS";
  a.WriteLevel = 255;
  return a;
}

// Records are joined in differing orders, so an area's place in the file is not tied to its type.
// The "Gone" and "JAM gone" records name paths meant not to exist.
void VeltorDat() {
  const Bytes fido = fixtures::VeltorDatRecord(Area("Area a", 1, 0, "a"));
  // The name starts with byte 3 and then the digit 5. Written as one literal, "\x035" would be the
  // single character '5' and the byte 3 would be lost.
  const Bytes hudson =
      fixtures::VeltorDatRecord(Area("\x03"
                                     "5Local",
                                     2, 1, "a"));
  const Bytes missing = fixtures::VeltorDatRecord(Area("Gone", 1, 0, "nowhere\\"));
  Seed("veltor_dat", "fido_and_hudson", Text(hudson) + Text(fido));
  Seed("veltor_dat", "three", Text(missing) + Text(fido) + Text(hudson));
  const Bytes jam = fixtures::VeltorDatRecord(Area("JAM area", 3, 0, "j/general"));
  const Bytes no_jam = fixtures::VeltorDatRecord(Area("JAM gone", 3, 0, "j/none"));
  Seed("veltor_dat", "fido_and_jam", Text(jam) + Text(fido) + Text(no_jam));
  Seed("veltor_dat", "truncated", Cut(Text(hudson) + Text(fido), 652 + 300));
  Seed("veltor_dat", "long_lengths",
       Text(fixtures::VeltorDatRecord(Area("x", 1, 0, "a"), {{0, {255}}, {423, {255}}})));
}

// Makes a user whose ten colours depend on the number, so records can be told apart: user 2 gets
// 32 to 41. The cast wraps negative results into a byte, so user -3 gets 208 to 217.
data::UserRecord User(const std::string& handle, const std::string& full, int16_t number) {
  data::UserRecord u;
  u.Handle = handle;
  u.FullName = full;
  u.UserNumber = number;
  u.PublicPosts = 41;
  for (size_t i = 0; i < 10; ++i) u.Colours[i] = static_cast<uint8_t>(number * 16 + i);
  return u;
}

// In three_users each UserNumber equals the record's place counted from 0. The wrong_number seed
// breaks that rule with a 7 in the second record, and negative_number with a -3 in the first.
void UserLst() {
  const Bytes sysop = fixtures::UserLstRecord(User("Sysop", "Sam Sysop", 0));
  const Bytes other = fixtures::UserLstRecord(User("Hacker", "Someone Else", 1));
  const Bytes john = fixtures::UserLstRecord(User("Johnny", "John Doe", 2));
  Seed("user_lst", "three_users", Text(sysop) + Text(other) + Text(john));
  Seed("user_lst", "caller_first", Text(fixtures::UserLstRecord(User("Johnny", "John Doe", 0))));
  Seed("user_lst", "wrong_number",
       Text(sysop) + Text(fixtures::UserLstRecord(User("Johnny", "John Doe", 7))));
  Seed("user_lst", "negative_number",
       Text(fixtures::UserLstRecord(User("Johnny", "John Doe", -3))));
  Seed("user_lst", "truncated", Cut(Text(sysop) + Text(john), 585 + 100));
}

void NewFiles() {
  const Bytes area =
      fixtures::FboardsRecord({"\x03"
                               "3Uploads",
                               "LIST",
                               ".",
                               0,
                               '@',
                               {}});
  const Bytes hidden = fixtures::FboardsRecord({"Hidden", "@LIST", ".", 0, '@', {}});
  const Bytes high = fixtures::FboardsRecord({"High", "LIST", ".", 200, 'Z', {}});
  const Bytes gone = fixtures::FboardsRecord({"Gone", "NONE", "nowhere", 0, '@', {}});
  std::string list;
  // Odd entries are dated 11/03/93 and even ones 01/01/90, on either side of the last call of 1
  // January 1993 that the harness sets. Entries 0, 5, 10, 15 and 20 carry a 1 in the fourth field,
  // so that value occurs with both dates.
  for (int i = 0; i < 25; ++i) {
    list += Text(fixtures::DirRecord({"FILE" + std::to_string(i) + ".ZIP",
                                      "File number " + std::to_string(i),
                                      i % 2 ? "11/03/93" : "01/01/90",
                                      static_cast<uint8_t>(i % 5 == 0 ? 1 : 0),
                                      {}}));
  }
  const std::string odd =
      Text(fixtures::DirRecord({"", "free", "12/31/99", 0, {}})) +
      Text(fixtures::DirRecord({"X.ZIP", "odd date", "99/99/99", 0, {{134, {200}}, {13, {255}}}}));
  // The part order must match the harness, which writes the first part as FBOARDS.DAT and the
  // second as LIST.DIR.
  Seed("new_files", "one_area", fuzz::JoinParts({Text(area), list}));
  // The three variant areas come before the plain one, so a scan has to get past them to reach it.
  // The list is cut to its first 441 bytes.
  Seed("new_files", "four_areas",
       fuzz::JoinParts({Text(hidden) + Text(high) + Text(gone) + Text(area), Cut(list, 147 * 3)}));
  Seed("new_files", "odd_entries", fuzz::JoinParts({Text(area), odd + Cut(list, 200)}));
  Seed("new_files", "truncated", fuzz::JoinParts({Cut(Text(area), 60), Cut(list, 100)}));
}

void Zark() {
  fixtures::Board local;
  local.name =
      "\x03"
      "5Local";
  local.path = "C:\\BBS\\MSGS";
  local.base_type = 2;
  local.board = 1;
  fixtures::Board echo;
  echo.name = "Echo";
  echo.kind = 2;
  echo.path = "C:\\FIDO\\ECHO";
  echo.origin = "Its own origin";
  echo.zone = 2;
  echo.net = 250;
  echo.node = 10;
  // Copied after echo is complete, so the two boards differ in kind alone.
  fixtures::Board bad = echo;
  bad.kind = 9;
  fixtures::Status status;
  status.zone = 2;
  status.net = 250;
  status.node = 1;
  status.origin = "Test BBS";
  const std::string boards =
      Text(fixtures::MboardsRecord(local)) + Text(fixtures::MboardsRecord(echo));
  const std::string st = Text(fixtures::StatusRecordBytes(status));
  Seed("zark", "two_boards", fuzz::JoinParts({boards, st}));
  Seed("zark", "bad_kind", fuzz::JoinParts({Text(fixtures::MboardsRecord(bad)), st}));
  // Puts the first 100 bytes of the boards again behind the whole records, and keeps no more than
  // 900 bytes of the status.
  Seed("zark", "short_status", fuzz::JoinParts({boards + Cut(boards, 100), Cut(st, 900)}));
  Seed("zark", "no_status", boards);
}

// One header object serves all the seeds and is changed on the way, so order matters: the
// 40-character sender set for no_nuls is also in header_only and short, together with the last
// date form.
void MsgFiles() {
  fixtures::MsgHeader m;
  m.from = "Some Writer";
  m.to = "John Doe";
  m.subject = "Subj";
  m.orig_net = 250;
  m.orig_node = 10;
  m.dest_net = 250;
  m.dest_node = 1;
  m.date_written = 0x12FA9C80;
  // The literal is split before FMPT because F is a hex digit: "\x01F" would be read as the one
  // byte 0x1F. The I, T and M after the other escapes are not hex digits and need no split.
  const std::string kludges =
      "\x01INTL 2:250/1 2:250/10\r\x01"
      "FMPT 3\r\x01TOPT 7\r\x01MSGID: 2:250/10.3 1234abcd\r";
  Seed("msg_file", "kludges",
       Text(fixtures::MsgFileBytes(m, kludges + fixtures::MsgText(fixtures::NumberedLines(30)))));
  m.date_time = "Wed 26 Jul 89 19:36";
  std::string long_line(200, 'w');
  // Puts a blank at 7, 15 and so on to 199, which turns the 200 characters into 25 words of seven
  // letters, each followed by a blank. The harness reads the text at widths 72 and 30, so the line
  // has to be wrapped at both.
  for (size_t i = 7; i < long_line.size(); i += 8) long_line[i] = ' ';
  Seed("msg_file", "seadog_date", Text(fixtures::MsgFileBytes(m, long_line + "\r\nLF\nend\r")));
  m.date_time = "07-26-89 19:36";
  Seed("msg_file", "dash_date",
       Text(fixtures::MsgFileBytes(m, " * Origin: Test BBS (2:250/10)\rSEEN-BY: 250/1\r", false)));
  m.date_time = "26 Jul 89 19:36:05";
  m.from = std::string(40, 'f');
  Seed("msg_file", "no_nuls", Text(fixtures::MsgFileBytes(m, std::string(300, 'x'))));
  Seed("msg_file", "header_only", Cut(Text(fixtures::MsgFileBytes(m, "")), 190));
  Seed("msg_file", "short", Cut(Text(fixtures::MsgFileBytes(m, "")), 100));
}

void LastRead() {
  // The length is given because the bytes hold NULs, at which a plain literal would end. The
  // harness takes user 3 and number 1792 (0x00 | 0x07 << 8) from the first three bytes, so it
  // writes the last of the four entries.
  Seed("last_read", "words", std::string("\x03\x00\x07\x00\x10\x27\xff\xff", 8));
  // Two words and a stray byte. The first byte 0x40 gives user 0 (64 % 64) and adds 65536 to the
  // number: 5 + 65536 = 65541, of which the harness expects the low 16 bits, 5, to read back.
  Seed("last_read", "odd_length", std::string("\x40\x05\x00\x01\x02", 5));
  // With no input bytes the harness falls back to user 3 and number 77, and so writes beyond the
  // end of an empty file.
  Seed("last_read", "empty", "");
}

// Four messages for both Hudson harnesses: one to a named receiver, one on board 2 with a 601-byte
// text, one deleted, and one received by the same receiver as the first.
std::vector<fixtures::HudsonMsg> HudsonMsgs() {
  std::vector<fixtures::HudsonMsg> msgs(4);
  msgs[0].to = "John Doe";
  msgs[0].text = "Hello John\r";
  msgs[1].board = 2;
  msgs[1].text = std::string(600, 'a') + "\r";
  msgs[2].deleted = true;
  msgs[3].to = "John Doe";
  msgs[3].received_marker = true;
  msgs[3].attributes = 0x20;
  return msgs;
}

// The hudson_records seeds are bare file contents, because that harness reads its input as records
// from the first byte. The hudson_base seeds go through JoinParts, in the order info, index,
// to-index, headers, texts, then the export lists.
void Hudson() {
  const fixtures::HudsonFiles f = fixtures::HudsonBaseBytes(HudsonMsgs());
  Seed("hudson_records", "info", Text(f.info));
  Seed("hudson_records", "headers", Text(f.hdr));
  Seed("hudson_records", "text_blocks", Text(f.txt));
  Seed("hudson_records", "index_and_to", Text(f.idx) + Text(f.toidx));
  const std::string echomail("\x03\x00", 2);
  Seed("hudson_base", "sound",
       fuzz::JoinParts(
           {Text(f.info), Text(f.idx), Text(f.toidx), Text(f.hdr), Text(f.txt), echomail, ""}));
  fixtures::HudsonBaseOptions opts;
  opts.fill = 0xE5;
  opts.lowest_number = 0;
  const fixtures::HudsonFiles g = fixtures::HudsonBaseBytes(HudsonMsgs(), opts);
  Seed("hudson_base", "filled",
       fuzz::JoinParts({Text(g.info), Text(g.idx), Text(g.toidx), Text(g.hdr), Text(g.txt)}));
  // One extra byte follows the index, and headers and texts are cut at 400 and 700 bytes. The last
  // two parts are both filled here, while the sound seed leaves the last one empty.
  Seed("hudson_base", "partial_records",
       fuzz::JoinParts({Text(f.info), Text(f.idx) + "\x05", Text(f.toidx), Cut(Text(f.hdr), 400),
                        Cut(Text(f.txt), 700), std::string("\x63\x00", 2), echomail}));
  Seed("hudson_base", "counters_off",
       fuzz::JoinParts({Cut(Text(f.info), 200), Text(f.idx), Text(f.toidx), Text(f.hdr)}));
}

// Six messages, of which 2, 3 and 4 are each deleted in a different way, so live messages stand on
// both sides of the deleted run. Message 1 sets its attributes outright, while message 5 adds a
// bit to the fixture's defaults.
std::vector<fixtures::JamMsg> JamMsgs() {
  std::vector<fixtures::JamMsg> msgs(6);
  msgs[0].to = "Sysop";
  msgs[0].msgid = "2:250/10 1234abcd";
  msgs[0].pid = "GoldED+ 1.1.5";
  msgs[0].kludges = {"CHRS: IBMPC 2"};
  msgs[0].tzutc = "0100";
  msgs[0].seen_by = {"250/10 20"};
  msgs[0].path = {"250/10"};
  msgs[1].orig = "2:250/10.1";
  msgs[1].dest = "1:2/3";
  msgs[1].attributes = 0x02000005;  // local, private, netmail
  msgs[1].text = std::string(300, 'a') + "\rno end";
  msgs[2].deleted = fixtures::JamDeleted::kAttribute;
  msgs[3].deleted = fixtures::JamDeleted::kNoHeader;
  msgs[4].deleted = fixtures::JamDeleted::kCrcCleared;
  msgs[5].to = "Sysop";
  msgs[5].attributes |= 0x8;  // read
  return msgs;
}

void Jam() {
  const fixtures::JamFiles f = fixtures::JamBaseBytes(JamMsgs());
  const std::string jlr = Text(fixtures::JamLastReadBytes(
      {{fixtures::JamNameCrc("Sysop"), 3, 2, 5}, {0xFFFFFFFF, 0xFFFFFFFF, 1, 1}}));
  Seed("jam_base", "sound", fuzz::JoinParts({Text(f.jhr), Text(f.jdx), Text(f.jdt), jlr}));
  fixtures::JamBaseOptions numbered;
  numbered.base_msg_num = 1000;
  numbered.reserved = {{24, {0x03, 0x04, 0x00, 0x00}}};
  const fixtures::JamFiles g = fixtures::JamBaseBytes(JamMsgs(), numbered);
  // Left without a .jlr part. The same messages are used as in the sound seed, but the base starts
  // from number 1000, so a number is not simply a place in the index.
  Seed("jam_base", "numbered_no_jlr", fuzz::JoinParts({Text(g.jhr), Text(g.jdx), Text(g.jdt)}));
  // Another writer half way: a record past the .jhr's end, a partial record.
  std::string jdx = Text(f.jdx) + std::string("\x22\x8e\xe7\xc4\x00\x00\x10\x00\x07", 9);
  // The index has grown while the header file lacks its last 5 bytes and the text file keeps at
  // most 20, so the three files disagree about where the base ends.
  Seed("jam_base", "half_appended",
       fuzz::JoinParts({Cut(Text(f.jhr), Text(f.jhr).size() - 5), jdx, Cut(Text(f.jdt), 20), jlr}));
  const fixtures::JamFiles empty = fixtures::JamBaseBytes({});
  // The harness writes no file for an empty part, so only the .jhr exists here.
  Seed("jam_base", "header_only", fuzz::JoinParts({Text(empty.jhr), "", "", ""}));
}

// Joins the parts in the order the harness splits them. An empty sql means that no base.sql is
// written, while an empty index beside a .sqd is still written as an empty file.
std::string SquishInput(const fixtures::SquishFiles& f, const std::string& sql) {
  return fuzz::JoinParts({Text(f.sqd), Text(f.sqi), sql});
}

void Squish() {
  std::vector<fixtures::SquishMsg> msgs(4);
  msgs[0].to = "John Doe";
  msgs[0].control = "\x01MSGID: 2:250/10 1234abcd\x01PID: Test";
  msgs[0].text = "Hello John\r";
  // Length 17 takes in the written \0 and also the literal's own closing NUL, so the control text
  // ends in two zero bytes.
  msgs[1].control = std::string("\x01MSGID: 1:1/1 1\0", 17);
  msgs[1].text = std::string(300, 'a') + "\r\0";
  msgs[1].slack = 40;
  msgs[2].to = "Sysop";
  msgs[2].attr |= 0x4;
  msgs[2].received = true;
  msgs[2].free_before = 500;
  // Leaves a gap in the UMSGIDs, so code that takes them for places in the index is put to the
  // test.
  msgs[3].umsgid = 9;
  msgs[3].written_date = 0;
  msgs[3].text = "Dated by its FTS text\r";
  // Two four-byte entries and one stray byte. The harness writes user 3's entry at bytes 12 to 15
  // and then expects bytes 0 to 7 unchanged and byte 8, the cut entry, to be 0.
  const std::string sql("\x01\x00\x00\x00\x09\x00\x00\x00\x05", 9);
  Seed("squish_base", "sound", SquishInput(fixtures::SquishBaseBytes(msgs), sql));
  fixtures::SquishBaseOptions free;
  free.free_at_end = {100, 2000};
  free.blank_index_records = 2;
  free.high_water = 2;
  Seed("squish_base", "free_frames", SquishInput(fixtures::SquishBaseBytes(msgs, free), ""));
  fixtures::SquishBaseOptions half;
  half.index_entry_past_end = true;
  half.count_entry_past_end = true;
  half.trailing = std::string(40, '\x5a');
  Seed("squish_base", "half_appended", SquishInput(fixtures::SquishBaseBytes(msgs, half), sql));
  // Works on a copy, because msgs is used again below for refused_header.
  std::vector<fixtures::SquishMsg> odd = msgs;
  odd[1].no_frame_id = true;
  odd[3].xmsg_umsgid_override = 3;
  Seed("squish_base", "damaged_frames", SquishInput(fixtures::SquishBaseBytes(odd), ""));
  Seed("squish_base", "empty", SquishInput(fixtures::SquishBaseBytes({}), ""));
  fixtures::SquishFiles bad = fixtures::SquishBaseBytes(msgs);
  // Changed in the finished bytes rather than through the fixture's options, so the header field
  // says 7 while the base was built from four messages and everything else stays as laid out.
  fixtures::PutLong(bad.sqd, fixtures::sq::kHighMsg, 7);
  Seed("squish_base", "refused_header", SquishInput(bad, sql));
}

// Key streams as the caller would send them, for two harnesses. Those for line_editor hold no
// hang-up, since the harness adds one after the last key.
void KeyStreams() {
  const std::string iac_will_echo("\xff\xfb\x01", 3);
  const std::string iac_sb("\xff\xfa\x18\x01\xff\xf0", 6);
  Seed("line_editor", "type_and_save", "Hello there\rA second line\r\rS");
  Seed("line_editor", "commands",
       "one\rtwo\rthree\r\rL\rD\r2\rI\r1\rinserted\r\rE\r1\rnew "
       "one\r\rR\r1\rone\rONE\r\rQ\r\rC\r\rS");
  Seed("line_editor", "quote_and_abort",
       "\rQ\rY\r\r"
       "A\rN\r\rA\rY\r");
  Seed("line_editor", "wrap_and_telnet",
       iac_will_echo + std::string(150, 'w') + " " + std::string(30, 'x') +
           "\x1b[A\x1b[D\t\x08\x7f" + iac_sb + "\r\n\r\x00\r\rS");
  // The first two bytes are a string of their own: in one literal the escape \x30 would also take
  // in the letters abcd as hex digits.
  Seed("door_input", "keys_and_lines",
       std::string("\x20\x30", 2) + "abcd" + "a line\r" + "secret\r" + "wrapped words go on " +
           std::string(100, 'z') + "\r\r\r" + "110393\r");
  Seed("door_input", "telnet_and_escapes",
       iac_will_echo + iac_sb +
           "\x1b[A\x1b"
           "OB\x1b\x1b[1;5H" +
           std::string("\r\x00\r\n\n", 5) + "\xff\xff\x08\x7f\t" + "12/31/99\r");
  // Leaves out 0x08, 0x09, 0x0A and 0x0D, which telnet_and_escapes already sends.
  Seed("door_input", "control_keys",
       std::string("\x01\x02\x03\x04\x05\x06\x07\x0b\x0c\x0e\x1a\x9b\xfe", 13));
}

}  // namespace

// Without exactly one argument it prints the usage and returns 2 before anything is written. The
// builders share nothing but root and write to different folders, so their order is free; a new
// one has to be called here to have its seeds written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds <corpus folder>\n";
    return 2;
  }
  root = argv[1];
  DropFiles();
  Configs();
  VeltorDat();
  UserLst();
  NewFiles();
  Zark();
  MsgFiles();
  LastRead();
  Hudson();
  Jam();
  Squish();
  KeyStreams();
  return 0;
}
