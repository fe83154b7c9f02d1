// make_demo <folder>: lays out a small demo BBS for trying the door by hand —
// a local logon of a caller, VELTOR.CFG, the host's user, board, status and
// file area files, three Fido areas with messages to the caller (a long one
// that pages, an echomail message with quotes, a tear and an origin line, and
// a netmail message from another zone), a JAM echomail area holding a message
// to the caller, a Hudson message base with two boards holding mail to the
// caller, and a file area with a few files. zark is then
// run in the folder to build VELTOR.DAT, and veltor 1 starts the door.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_files.h"
#include "fixtures/jam_files.h"

namespace {

using fixtures::MsgHeader;

// A DOS date-time stamp for the header, from the demo's date texts.
uint32_t Stamp(int year, int month, int day, int hour, int minute) {
  return (static_cast<uint32_t>((year - 1980) * 512 + month * 32 + day) << 16) |
         static_cast<uint32_t>(hour * 2048 + minute * 32);
}

MsgHeader Header(const std::string& from, const std::string& to, const std::string& subject,
                 const std::string& date_time, uint32_t stamp) {
  MsgHeader h;
  h.from = from;
  h.to = to;
  h.subject = subject;
  h.date_time = date_time;
  h.date_written = stamp;
  h.date_arrived = stamp;
  return h;
}

void WriteMessages(const std::string& root) {
  const std::string local = root + "/MSGS/LOCAL";
  const std::string echo = root + "/MSGS/ECHO";
  const std::string net = root + "/MSGS/NETMAIL";
  for (const auto& d : {local, echo, net}) std::filesystem::create_directories(d);

  // Local area: a short welcome, a long message that pages, one for someone else.
  fixtures::WriteMsgFile(
      local, 2,
      Header("Sam Sysop", "John Doe", "Welcome to the demo BBS", "03 Nov 93  14:05:00",
             Stamp(1993, 11, 3, 14, 5)),
      fixtures::MsgText({"Hello John,", "",
                         "This is a demo BBS laid out for trying Veltor. Answer Y to read a",
                         "message, then C to continue the scan, R to reply (quote a few lines,",
                         "type yours, then Enter on an empty line and S to save), or Q to",
                         "leave the scan.", "", "Sam"}));
  std::vector<std::string> long_text = {"Here is a long message, to try the N and P keys.", ""};
  for (int i = 1; i <= 40; ++i) {
    long_text.push_back("Paragraph line " + std::to_string(i) +
                        ": the quick brown fox jumps over the lazy dog.");
  }
  long_text.push_back("");
  long_text.push_back("That is all.");
  fixtures::WriteMsgFile(local, 3,
                         Header("Ann Writer", "Johnny", "A long story", "04 Nov 93  09:12:00",
                                Stamp(1993, 11, 4, 9, 12)),
                         fixtures::MsgText(long_text));
  fixtures::WriteMsgFile(local, 4,
                         Header("Ann Writer", "Someone Else", "Not for you", "04 Nov 93  09:20:00",
                                Stamp(1993, 11, 4, 9, 20)),
                         fixtures::MsgText({"This one is not addressed to John."}));

  // Echomail: a reply with quotes, a tear line and an origin line.
  fixtures::WriteMsgFile(
      echo, 2,
      Header("Bob Echo", "John Doe", "Re: Door games", "Fri 05 Nov 93 18:30",
             Stamp(1993, 11, 5, 18, 30)),
      "\x01MSGID: 1:234/7 2f1a3b4c\r" +
          fixtures::MsgText({" JD> Which door games do you run?", "",
                             "Mostly message doors these days, and a trivia game.",
                             "-!- a note line", "--- Demo Mailer 1.0",
                             " * Origin: Echo Point BBS (1:234/7)"}));

  // Netmail from another zone: INTL and FMPT kludges, the header's net/node.
  MsgHeader nm = Header("Carol Net", "John Doe", "Netmail from zone 2", "06 Nov 93  08:00:00",
                        Stamp(1993, 11, 6, 8, 0));
  nm.orig_net = 250;
  nm.orig_node = 10;
  nm.dest_net = 234;
  nm.dest_node = 5;
  nm.attribute = 1u | (1u << 8);  // private, local
  fixtures::WriteMsgFile(net, 2, nm,
                         "\x01INTL 1:234/5 2:250/10\r\x01"
                         "FMPT 3\r" +
                             fixtures::MsgText({"Hello from point 3 of 2:250/10.",
                                                "A netmail reply goes back to this address."}));
}

// The Hudson base: board 1 local, board 2 echomail.
void WriteHudsonMessages(const std::string& root) {
  const std::string dir = root + "/MSGS/HUDSON";
  std::filesystem::create_directories(dir);
  fixtures::HudsonMsg welcome;
  welcome.board = 1;
  welcome.from = "Sam Sysop";
  welcome.to = "John Doe";
  welcome.subject = "Mail in the Hudson base";
  welcome.date = "11-05-93";
  welcome.time = "09:12";
  welcome.attributes = 0x40;  // local
  welcome.text =
      "Hello John,\r\rThis message lives in the demo's Hudson message base, which\r"
      "the scans search before the Fido areas.\r\rSam\r";
  fixtures::HudsonMsg other = welcome;
  other.to = "Someone Else";
  other.subject = "Not for you";
  other.text = "This one is not addressed to John.\r";
  fixtures::HudsonMsg echo;
  echo.board = 2;
  echo.from = "Dora Hudson";
  echo.to = "Johnny";
  echo.subject = "Re: Hudson bases";
  echo.date = "11-06-93";
  echo.time = "21:40";
  echo.text =
      " JD> Does the door read Hudson bases too?\r\rIt does, board by board.\r"
      "--- Demo Mailer 1.0\r * Origin: Hudson Point BBS (1:234/9)\r";
  fixtures::WriteHudsonBase(dir, {welcome, other, echo});
}

// The JAM area: an echomail base of two messages, one of them to the caller.
void WriteJamMessages(const std::string& root) {
  const std::string dir = root + "/MSGS/JAM";
  std::filesystem::create_directories(dir);
  fixtures::JamMsg hello;
  hello.from = "Jamie Tosser";
  hello.to = "John Doe";
  hello.subject = "Mail in a JAM base";
  hello.orig = "1:234/7";
  hello.msgid = "1:234/7 5f3a9c01";
  hello.attributes = 0x01000000;   // echomail, tossed in
  hello.date_written = 752610300;  // 6 Nov 1993 18:25, seconds since 1970
  hello.text =
      "Hello John,\r\rThis one is in a JAM message base, which most tossers on\r"
      "Linux write. The door shows it as it shows a Fido area.\r\r"
      "--- Demo Tosser 1.0\r * Origin: JAM Point BBS (1:234/7)\r";
  fixtures::JamMsg other = hello;
  other.to = "All";
  other.subject = "For everyone";
  other.msgid = "1:234/7 5f3a9c02";
  other.text = "Not addressed to John.\r";
  fixtures::WriteJamBase(dir, "echo", {other, hello});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <folder>\n");
    return 2;
  }
  const std::string root = std::filesystem::absolute(argv[1]).lexically_normal().string();
  try {
    std::filesystem::create_directories(root + "/WORK");
    std::filesystem::create_directories(root + "/DATA");
    std::filesystem::create_directories(root + "/FILES");

    fixtures::DropFile drop;
    drop.bbs_name = "VELTOR DEMO BBS";
    drop.com_port = 0;  // a local logon: the caller is at this terminal
    drop.security = 100;
    drop.minutes = 60;
    fixtures::WriteTextFile(root, "dorinfo1.def", fixtures::DropFileText(drop));

    // Work, user file and area data directories, one Hudson base.
    fixtures::WriteVeltorCfg(root, {"WORK", "DATA", "DATA", "1", "MSGS\\HUDSON"});

    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    sysop.UserNumber = 0;
    sysop.FileLevel = 255;
    sysop.LastCallDate = fixtures::PackedDate(11, 1, 1993);
    data::UserRecord caller;
    caller.Handle = "Johnny";
    caller.FullName = "John Doe";
    caller.FromText1 = "Anytown, USA";
    caller.UserNumber = 1;
    caller.FileLevel = 10;
    caller.Calls = 12;
    caller.PublicPosts = 3;
    caller.UploadK = 120;
    caller.DownloadK = 480;
    caller.LastCallDate = fixtures::PackedDate(11, 1, 1993);
    fixtures::WriteUserLst(root + "/DATA", std::vector<data::UserRecord>{sysop, caller});

    std::vector<fixtures::Board> boards(3);
    boards[0].name = "Local Chat";
    boards[0].kind = 1;
    boards[0].path = "MSGS\\LOCAL";
    boards[1].name = "Demo Echo";
    boards[1].kind = 2;
    boards[1].path = "MSGS\\ECHO";
    boards[2].name = "Netmail";
    boards[2].kind = 3;
    boards[2].path = "MSGS\\NETMAIL";
    for (size_t i = 0; i < boards.size(); ++i) {
      boards[i].base_type = 1;
      boards[i].board = static_cast<uint8_t>(i + 1);
      boards[i].group = 1;
    }
    // The JAM area: base type 3, its path the base's path and name.
    fixtures::Board jam;
    jam.name = "JAM Echo";
    jam.kind = 2;
    jam.base_type = 3;
    jam.board = 4;
    jam.path = "MSGS\\JAM\\ECHO";
    jam.group = 1;
    boards.push_back(jam);
    // The Hudson base's boards: base type 2, the board number, the base's folder.
    const char* const hudson_names[] = {"Hudson Local", "Hudson Echo"};
    for (uint8_t board = 1; board <= 2; ++board) {
      fixtures::Board b;
      b.name = hudson_names[board - 1];
      b.kind = board == 1 ? 1 : 2;
      b.base_type = 2;
      b.board = board;
      b.path = "MSGS\\HUDSON";
      b.group = 2;
      boards.push_back(b);
    }
    fixtures::WriteMboards(root + "/DATA", boards);
    fixtures::Status status;
    status.zone = 1;
    status.net = 234;
    status.node = 5;
    status.origin = "Veltor Demo BBS";
    fixtures::WriteStatus(root + "/WORK", status);

    WriteMessages(root);
    WriteHudsonMessages(root);
    WriteJamMessages(root);

    fixtures::FileArea files;
    files.area_name = "Demo Files";
    files.list_name = "DEMO";
    files.file_dir = "FILES";
    fixtures::WriteFboards(root + "/DATA", {files});
    fixtures::WriteDirList(root + "/FILES", "DEMO",
                           {{"VELTOR.ZIP", "The door itself", "11/02/93", 0, {}},
                            {"README.TXT", "Read this first", "11/04/93", 0, {}},
                            {"OLD.ZIP", "An old upload", "01/15/92", 0, {}}});
    fixtures::WriteTextFile(root + "/FILES", "VELTOR.ZIP", std::string(2048, 'z'));
    fixtures::WriteTextFile(root + "/FILES", "README.TXT", "Welcome to the demo.\r\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo: %s\n", e.what());
    return 1;
  }
  std::printf("Demo BBS laid out in %s\n", root.c_str());
  return 0;
}
