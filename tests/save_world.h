// A small BBS for the tests that break, kill and crowd the door's writers: a
// Fido area, a Hudson board, a JAM area and a Squish base holding one message
// to the caller each, the
// caller John Doe (user 0) in USER.LST, the files zark reads, and checks of
// what the writers leave (every *.MSG whole, the Hudson, JAM and Squish
// bases sound, replies counted once).
//
//   saveworld::World w(saveworld::Board::kFido);
//   saveworld::Saved s = w.SaveReply("My answer");   // in process, compose_reply
//   EXPECT_TRUE(saveworld::FidoProblems(w.Msgs()).empty());
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bases/kinds.h"
#include "builder/zark.h"
#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/door_harness.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/hudson_check.h"
#include "fixtures/hudson_files.h"
#include "fixtures/jam_check.h"
#include "fixtures/jam_files.h"
#include "fixtures/squish_check.h"
#include "fixtures/squish_files.h"
#include "hudson/hudson_files.h"
#include "platform/run_error.h"
#include "reply/compose_reply.h"

namespace saveworld {

enum class Board { kFido, kHudson, kJam, kSquish };

// The JAM base of the World: jam/echo.*.
constexpr const char* kJamName = "echo";

constexpr int kPostsBefore = 41;
constexpr uint8_t kHudsonBoard = 1;
constexpr size_t kPublicPostsOffset = 468;  // in a USER.LST record

// The names in a Linux folder, "." and ".." left out.
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool IsMsgName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".msg";
}

// What is wrong with the *.MSG files of a Fido area: a file that is not a
// 190-byte header, a text without NUL and one closing NUL.
inline std::vector<std::string> FidoProblems(const std::string& folder) {
  std::vector<std::string> problems;
  for (const std::string& n : Names(folder)) {
    if (!IsMsgName(n)) continue;
    const fixtures::Bytes b = fixtures::ReadFile(folder + "/" + n);
    if (b.size() < 191) {
      problems.push_back(n + ": " + std::to_string(b.size()) + " bytes, no whole message");
    } else if (b.back() != 0) {
      problems.push_back(n + ": no closing NUL");
    } else if (std::find(b.begin() + 190, b.end() - 1, 0) != b.end() - 1) {
      problems.push_back(n + ": a NUL inside the text");
    }
  }
  return problems;
}

// The texts of the messages of a Fido area (from offset 190 to the NUL).
inline std::vector<std::string> FidoTexts(const std::string& folder) {
  std::vector<std::string> texts;
  for (const std::string& n : Names(folder)) {
    if (!IsMsgName(n)) continue;
    const fixtures::Bytes b = fixtures::ReadFile(folder + "/" + n);
    if (b.size() <= 190) continue;
    std::string t(b.begin() + 190, b.end());
    texts.push_back(t.substr(0, t.find('\0')));
  }
  return texts;
}

inline std::vector<std::string> HudsonProblems(const std::string& folder) {
  return fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(folder));
}

// The texts of the messages of a Hudson base, in header order, through the
// header records' block ranges.
inline std::vector<std::string> HudsonTexts(const std::string& folder) {
  const fixtures::HudsonBaseContents base = fixtures::ReadHudsonBase(folder);
  std::vector<std::string> texts;
  if (!base.hdr || !base.txt) return texts;
  const size_t n = base.hdr->size() / hudson::MsgHeader::kEncodedLength;
  for (size_t i = 0; i < n; ++i) {
    const hudson::MsgHeader h = hudson::MsgHeader::DecodeFrom(
        reinterpret_cast<const uint8_t*>(base.hdr->data()) + i * hudson::MsgHeader::kEncodedLength);
    std::string text;
    for (size_t b = h.StartBlock; b < size_t{h.StartBlock} + h.BlockCount; ++b) {
      if ((b + 1) * 256 > base.txt->size()) break;
      const size_t length = static_cast<uint8_t>((*base.txt)[b * 256]);
      text += base.txt->substr(b * 256 + 1, std::min<size_t>(length, 255));
    }
    texts.push_back(text);
  }
  return texts;
}

inline std::vector<std::string> JamProblems(const std::string& folder) {
  return fixtures::CheckJamBase(folder, kJamName);
}

// The texts of the messages of a JAM base, in index order: each index
// record's header, its TxtOffset and TxtLen in the .jdt (read from the bytes
// as the format lays them out).
inline std::vector<std::string> JamTexts(const std::string& folder) {
  const fixtures::JamBaseContents base = fixtures::ReadJamBase(folder, kJamName);
  std::vector<std::string> texts;
  if (!base.jhr || !base.jdx || !base.jdt) return texts;
  auto dword = [](const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
  };
  for (size_t at = 0; at + 8 <= base.jdx->size(); at += 8) {
    const uint32_t header = dword(*base.jdx, at + 4);
    if (header == 0xFFFFFFFFu || size_t{header} + 76 > base.jhr->size()) continue;
    const uint32_t offset = dword(*base.jhr, header + 60), length = dword(*base.jhr, header + 64);
    if (size_t{offset} + length > base.jdt->size()) continue;
    texts.push_back(base.jdt->substr(offset, length));
  }
  return texts;
}

inline std::vector<std::string> SquishProblems(const std::string& base) {
  return fixtures::CheckSquishBase(base);
}

// The control information and text of each message of a Squish base (path
// and name without extension), in index order.
inline std::vector<std::string> SquishTexts(const std::string& base) {
  namespace sq = fixtures::sq;
  const std::string sqd = fixtures::ReadSquishFile(base, ".sqd").value_or("");
  const std::string sqi = fixtures::ReadSquishFile(base, ".sqi").value_or("");
  std::vector<std::string> texts;
  if (sqd.size() < sq::kBaseHeader) return texts;
  const size_t count = fixtures::GetLong(sqd, sq::kNumMsg);
  for (size_t i = 0; i < count && (i + 1) * sq::kIndexRecord <= sqi.size(); ++i) {
    const size_t frame = fixtures::GetLong(sqi, i * sq::kIndexRecord);
    if (frame + sq::kFrameHeader > sqd.size()) continue;
    const size_t length = fixtures::GetLong(sqd, frame + sq::kMsgLength);
    if (length < sq::kXmsg || frame + sq::kFrameHeader + length > sqd.size()) continue;
    texts.push_back(sqd.substr(frame + sq::kFrameHeader + sq::kXmsg, length - sq::kXmsg));
  }
  return texts;
}

inline size_t HudsonHeaders(const std::string& folder) {
  const fixtures::HudsonBaseContents base = fixtures::ReadHudsonBase(folder);
  return base.hdr ? base.hdr->size() / hudson::MsgHeader::kEncodedLength : 0;
}

// How many of the texts hold `marker`.
inline int Holding(const std::vector<std::string>& texts, const std::string& marker) {
  return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
    return t.find(marker) != std::string::npos;
  }));
}

// The outcome of one reply save in process.
struct Saved {
  bool ended = false;       // the door ended (a run-time failure, say)
  int code = -1;            // its exit code when it ended
  bool told_saved = false;  // "Your message is now saved"
  bool told_failed = false;
  std::string shown;
};

// The reply flow on any line and call: a text of one line, no quote, the
// subject kept.
inline Saved SaveReplyWith(fixtures::ScriptedLine& line, session::Veltor& v,
                           const std::string& text) {
  line.Keys("NN").Keys(text + "\r\rS").Keys(" ");
  const size_t from = line.received().size();
  Saved s;
  try {
    reply::compose_reply(fixtures::ReplyPiecesOf(v));
  } catch (const platform::ProgramEnd& end) {
    s.ended = true;
    s.code = end.code;
  }
  const std::string sent = line.received().substr(from);
  s.told_saved = sent.find("Your message is now saved") != std::string::npos;
  s.told_failed = sent.find("Your message could not be saved.") != std::string::npos;
  s.shown = fixtures::StripEscapes(sent);
  return s;
}

// The BBS in a DoorHarness (the fake clock at 21 Dec 93, 14:05): the caller
// is logged on, the reply's area and answered message are set up as a
// reader leaves them.
struct World {
  explicit World(Board which) : board(which) {
    fixtures::DropFile drop;
    drop.graphics = 0;
    h.StartCaller(drop);
    for (const char* d : {"work", "users", "data", "msgs", "hmb", "jam"}) h.dir.MakeDir(d);
    fixtures::WriteVeltorCfg(h.dir.path(),
                             {Path("work"), Path("users"), Path("data"), "1", Path("hmb")});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    sysop.UserNumber = 1;
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = 0;
    john.PublicPosts = kPostsBefore;
    fixtures::WriteUserLst(Path("users"), std::vector<data::UserRecord>{john, sysop});

    fixtures::MsgHeader m;
    m.from = "John Writer";
    m.to = "John Doe";
    m.subject = "Hello";
    fixtures::WriteMsgFile(Msgs(), 2, m, fixtures::MsgText({"Hello John,", "How are you?"}));
    fixtures::HudsonMsg hm;
    hm.from = "John Writer";
    hm.to = "John Doe";
    hm.board = kHudsonBoard;
    hm.text = "Hello John,\rHow are you?\r";
    fixtures::WriteHudsonBase(Hmb(), {hm});
    fixtures::JamMsg jm;
    jm.from = "John Writer";
    jm.to = "John Doe";
    jm.text = "Hello John,\rHow are you?\r";
    fixtures::WriteJamBase(Jam(), kJamName, {jm});
    h.dir.MakeDir("sq");
    fixtures::SquishMsg sm;
    sm.from = "John Writer";
    sm.to = "John Doe";
    sm.subject = "Hello";
    sm.text = "Hello John,\rHow are you?\r";
    fixtures::WriteSquishBase(Path("sq"), "echo", {sm});

    for (Board b : {Board::kFido, Board::kHudson, Board::kJam, Board::kSquish}) {
      data::AreaRecord& area = AreaOf(b);
      area.Kind = 2;  // echomail: MSGID serials, tear and origin lines, export lists
      area.Address = "2:250/10";
      area.Origin = "Test BBS";
      area.WriteLevel = 0;
      if (b == Board::kFido) {
        area.Name = "Fido echo";
        area.BaseType = 1;
        area.Path = Msgs();
      } else if (b == Board::kHudson) {
        area.Name = "Hudson echo";
        area.BaseType = 2;
        area.Board = kHudsonBoard;
        area.Path = Hmb();
      } else if (b == Board::kJam) {
        area.Name = "JAM echo";
        area.BaseType = 3;
        area.Path = Jam() + "/" + kJamName;
      } else {
        area.Name = "Squish echo";
        area.BaseType = 4;
        area.Path = Sq();
      }
    }
    const data::AreaRecord& area = AreaOf(board);
    fixtures::WriteVeltorDat(Path("data"), {area});

    session::Veltor& s = h.v;
    s.setup.config.work_dir = Path("work") + "/";
    s.setup.config.user_dir = Path("users") + "/";
    s.setup.config.area_dir = Path("data") + "/";
    s.caller.user = john;
    s.current.area = area;
    s.kept.sender = "John Writer";
    s.kept.addressee = "John Doe";
    s.kept.subject = "Hello";
    s.kept.reply_to_name = "John Writer";
    s.kept.base = BaseOf(area);
    h.dir.Write("work/msgtmp.1", "Hello John,\r\nHow are you?\r\n");
  }

  // VELTOR.DAT with every area: Fido, Hudson, JAM, Squish.
  void ListAllAreas() {
    fixtures::WriteVeltorDat(Path("data"), {fido_area, hudson_area, jam_area, squish_area});
  }
  // Replies from now on go to the other area.
  void UseArea(Board which) {
    board = which;
    h.v.current.area = AreaOf(which);
    h.v.kept.base = BaseOf(h.v.current.area);
  }
  // The base a reader leaves for a reply in the area.
  static msgbase::BaseId BaseOf(const data::AreaRecord& area) {
    msgbase::BaseId id;
    bases::AreaBaseId(area, &id);
    return id;
  }

  std::string Path(const std::string& relative) const { return h.dir.Path(relative); }
  std::string Msgs() const { return Path("msgs"); }
  std::string Hmb() const { return Path("hmb"); }
  // The Squish base: its path and name without extension.
  std::string Sq() const { return Path("sq/echo"); }
  std::string Jam() const { return Path("jam"); }
  data::AreaRecord& AreaOf(Board which) {
    return which == Board::kFido     ? fido_area
           : which == Board::kHudson ? hudson_area
           : which == Board::kJam    ? jam_area
                                     : squish_area;
  }
  const data::AreaRecord& AreaOf(Board which) const {
    return const_cast<World*>(this)->AreaOf(which);
  }

  // The reply flow with a text of one line; no quote, subject kept.
  Saved SaveReply(const std::string& text) { return SaveReplyWith(h.line, h.v, text); }

  // The replies holding `marker` in the board's area.
  int Stored(const std::string& marker) const {
    return Holding(board == Board::kFido     ? FidoTexts(Msgs())
                   : board == Board::kHudson ? HudsonTexts(Hmb())
                   : board == Board::kJam    ? JamTexts(Jam())
                                             : SquishTexts(Sq()),
                   marker);
  }
  std::vector<std::string> Problems() const {
    std::vector<std::string> p = FidoProblems(Msgs());
    for (const std::string& q : HudsonProblems(Hmb())) p.push_back("hudson: " + q);
    for (const std::string& q : JamProblems(Jam())) p.push_back("jam: " + q);
    for (const std::string& q : SquishProblems(Sq())) p.push_back("squish: " + q);
    return p;
  }
  int PublicPosts(int user = 0) const {
    const fixtures::Bytes u = fixtures::ReadFile(fixtures::FindNoCase(Path("users"), "user.lst"));
    const size_t at = static_cast<size_t>(user) * data::kUserRecordLength + kPublicPostsOffset;
    if (u.size() < at + 2) return -1;
    return u[at] | u[at + 1] << 8;
  }

  fixtures::DoorHarness h{platform::LocalTime{1993, 12, 21, 14, 5, 0, 0}};
  Board board;
  data::AreaRecord fido_area, hudson_area, jam_area, squish_area;
};

// zark in process over the World's files: STATUS.DAT and an MBOARDS.DAT of
// three boards (the old VELTOR.DAT lists one area). Returns what it showed.
inline std::string RunZark(World& w) {
  fixtures::Status s;
  s.zone = 2, s.net = 250, s.node = 10;
  s.origin = "Test BBS";
  fixtures::WriteStatus(w.Path("work"), s);
  std::vector<fixtures::Board> boards(3);
  for (size_t i = 0; i < boards.size(); ++i) {
    boards[i].name = "Board " + std::to_string(i);
    boards[i].path = w.Msgs();
  }
  fixtures::WriteMboards(w.Path("data"), boards);
  struct Text : builder::Console {
    void SetColour(int) override {}
    void SetColours(int, int, bool) override {}
    void Write(std::string_view t) override { text += t; }
    void ClearScreen() override {}
    void GotoColumn(int) override {}
    std::string text;
  } console;
  builder::run_zark(w.h.fs, console);
  return console.text;
}

// Another node of the same BBS, for a forked process: the call of `w` on
// the real disk and the real clock (waits for another node's lock take real
// time), its own line and node number. The current directory is the BBS's.
struct Node {
  Node(const World& w, const std::string& number, const fixtures::DropFile& drop) {
    w.h.dir.WriteDropFile(number, drop);
    kit.door_init();
    kit.state.node = number;
    kit.state.log_node = number;
    kit.door_read_drop_file(number, "");
    kit.door_open_port();
    v.setup.start_dir = w.h.dir.path();
    v.setup.config = w.h.v.setup.config;
    v.caller.user = w.h.v.caller.user;
    v.kept = w.h.v.kept;
    v.current.area = w.h.v.current.area;
  }
  platform::FakeClock line_clock;  // for the scripted line only
  platform::LinuxFileSystem fs;
  fixtures::ScriptedLine line{line_clock};
  doorio::DoorKit kit{line, fs};
  session::Veltor v{kit};
};

}  // namespace saveworld
