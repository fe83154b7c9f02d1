// The real door over a JAM area among Fido areas: each test lays out the same
// messages once as a *.MSG area and once as a JAM base, runs the same keys
// through both, and demands the caller's screens byte for byte alike; what
// the door writes into the JAM base (a reply of each kind, the caller's
// last-read record) is checked by the base checker and field by field.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/jam_check.h"
#include "fixtures/jam_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/test_support.h"

namespace jam_e2e {

constexpr int kUser = 1;

// One message of the area under test, whichever way it is stored.
struct AreaMsg {
  std::string to;
  std::string subject = "Subj";
  std::string text = "Hello\r";
  std::string from = "Some Writer";
  std::string msgid;  // empty: none
  uint16_t orig_net = 0, orig_node = 0;
  bool deleted = false;  // JAM: deleted in its header; *.MSG: no file
};

// Reads a JAM header's subfields (LoID and data) from its bytes, laid out as
// the format has them: 2 bytes LoID, 2 HiID, 4 DatLen, then the data.
std::vector<std::pair<uint16_t, std::string>> SubfieldsOf(const std::string& header) {
  std::vector<std::pair<uint16_t, std::string>> out;
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(header[at]) |
                                 static_cast<uint8_t>(header[at + 1]) << 8);
  };
  auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
  const size_t end = 76 + dword(8);
  for (size_t at = 76; at + 8 <= end && at + 8 <= header.size();) {
    const uint32_t length = dword(at + 4);
    out.emplace_back(static_cast<uint16_t>(word(at)), header.substr(at + 8, length));
    at += 8 + length;
  }
  return out;
}

uint32_t LongAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// One temporary BBS whose area under test is a JAM base or a *.MSG area.
class Bbs {
 public:
  explicit Bbs(bool jam) : jam_(jam) {
    for (const char* d : {"users", "data", "work", "jam"}) dir_.MakeDir(d);
    fixtures::WriteVeltorCfg(dir_.path(), {"work", dir_.Path("users"), "data"});
    data::UserRecord sysop;
    sysop.Handle = "Sam Sysop";
    sysop.FullName = "Sam Sysop";
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = kUser;
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{sysop, john});
  }
  bool Jam() const { return jam_; }
  const fixtures::BbsDir& dir() const { return dir_; }
  std::vector<data::AreaRecord>& areas() { return areas_; }

  // A Fido area with messages of its own, numbered from 1.
  void FidoArea(const std::string& name, const std::vector<std::string>& to) {
    dir_.MakeDir(name);
    areas_.push_back(Record(name, 1, dir_.Path(name)));
    for (size_t i = 0; i < to.size(); ++i) {
      fixtures::MsgHeader h;
      h.from = "Other Writer";
      h.to = to[i];
      h.subject = name;
      fixtures::WriteMsgFile(dir_.Path(name), static_cast<int>(i + 1), h, "Text\r");
    }
  }
  // The area under test: a JAM base or a *.MSG area, messages numbered from 1,
  // the caller's pointer at `last_read`.
  data::AreaRecord& TestArea(const std::vector<AreaMsg>& msgs, int last_read, uint8_t kind = 1) {
    if (Jam()) {
      std::vector<fixtures::JamMsg> jam;
      for (const AreaMsg& m : msgs) {
        fixtures::JamMsg j;
        j.from = m.from;
        j.to = m.to;
        j.subject = m.subject;
        j.text = m.text;
        j.msgid = m.msgid;
        j.attributes = 0;  // tossed in
        if (m.orig_net != 0) {
          j.orig = "2:" + std::to_string(m.orig_net) + "/" + std::to_string(m.orig_node);
        }
        if (m.deleted) j.deleted = fixtures::JamDeleted::kAttribute;
        jam.push_back(j);
      }
      fixtures::JamFiles files = fixtures::JamBaseBytes(jam);
      files.jlr = fixtures::JamLastReadBytes(
          {{fixtures::JamNameCrc("Sam Sysop"), 0, 9, 9},
           {fixtures::JamNameCrc("John Doe"), kUser, static_cast<uint32_t>(last_read),
            static_cast<uint32_t>(last_read)}});
      fixtures::WriteJamFiles(dir_.Path("jam"), "test", files);
      areas_.push_back(Record("test", 3, dir_.Path("jam/TEST")));
    } else {
      dir_.MakeDir("test");
      for (size_t i = 0; i < msgs.size(); ++i) {
        const AreaMsg& m = msgs[i];
        if (m.deleted) continue;
        fixtures::MsgHeader h;
        h.from = m.from;
        h.to = m.to;
        h.subject = m.subject;
        h.orig_net = m.orig_net;
        h.orig_node = m.orig_node;
        const std::string kludge = m.msgid.empty() ? "" : "\x01MSGID: " + m.msgid + "\r";
        fixtures::WriteMsgFile(dir_.Path("test"), static_cast<int>(i + 1), h, kludge + m.text);
      }
      fixtures::WriteLastReadFile(dir_.Path("test"), {0, static_cast<uint16_t>(last_read)});
      areas_.push_back(Record("test", 1, dir_.Path("test")));
    }
    areas_.back().Kind = kind;
    return areas_.back();
  }
  static data::AreaRecord Record(const std::string& name, uint8_t base_type,
                                 const std::string& path) {
    data::AreaRecord a;
    a.Name = "Area " + name;
    a.Kind = 1;
    a.BaseType = base_type;
    a.Path = path;
    a.WriteLevel = 0;
    a.Address = "2:250/10";
    a.Origin = "The Test BBS";
    return a;
  }
  fixtures::DoorResult Door(const std::string& input) {
    fixtures::WriteVeltorDat(dir_.Path("data"), areas_);
    fixtures::DropFile drop;
    drop.security = 201;
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }
  // The JAM base's faults, as the checker finds them.
  std::vector<std::string> Faults() const {
    return fixtures::CheckJamBase(dir_.Path("jam"), "test");
  }
  // The caller's pointer in the area under test.
  int LastRead() const {
    if (!Jam()) return fixtures::ReadLastReadEntry(dir_.Path("test"), kUser);
    const std::string jlr = dir_.Read("jam/test.jlr");
    for (size_t at = 0; at + 16 <= jlr.size(); at += 16) {
      if (LongAt(jlr, at) == fixtures::JamNameCrc("John Doe"))
        return static_cast<int>(LongAt(jlr, at + 8));
    }
    return -1;
  }
  // The "Msg #" marks of the local console, in order.
  static std::string Marks(const fixtures::DoorResult& r) {
    std::string marks;
    for (size_t at = 0; (at = r.err.find("Msg #", at)) != std::string::npos; at += 5) {
      size_t end = at + 5;
      while (end < r.err.size() && r.err[end] >= '0' && r.err[end] <= '9') ++end;
      marks += r.err.substr(at + 4, end - at - 4) + " ";
    }
    return marks;
  }

 private:
  bool jam_;
  fixtures::BbsDir dir_;
  std::vector<data::AreaRecord> areas_;
};

std::vector<AreaMsg> ScanMessages() {
  std::vector<AreaMsg> msgs(6);
  msgs[0].to = "John Doe";
  msgs[0].subject = "First";
  msgs[0].text = "Line one\rLine two\r";
  msgs[1].to = "Someone Else";
  msgs[2].to = "John Doe";  // deleted: never offered
  msgs[2].deleted = true;
  msgs[3].to = "Johnny";
  msgs[3].msgid = "2:250/20 0a1b2c3d";
  msgs[3].text = "With a MSGID\r";
  msgs[4].to = "JOHN DOE";  // the case counts
  msgs[5].to = "Mary Major";
  msgs[5].subject = "Door Games";
  return msgs;
}

std::string Text(const fixtures::Bytes& b) { return std::string(b.begin(), b.end()); }

// The four scans of the main menu over a Fido area, the area under test and
// another Fido area: the same offers in the same order, the same screens.
TEST(JamDoorTest, TheFourScansShowAJamAreaAsAFidoArea) {
  std::string screens[2];
  for (bool jam : {false, true}) {
    SCOPED_TRACE(jam ? "JAM" : "Fido");
    Bbs bbs(jam);
    bbs.FidoArea("one", {"John Doe"});
    bbs.TestArea(ScanMessages(), 2);
    bbs.FidoArea("two", {"Other", "Other", "Johnny"});
    const fixtures::DoorResult r = bbs.Door(
        "a"
        "n"
        "yc"
        "n"
        " "
        "d"
        "n"
        "yc"
        "n"
        "n"
        " "
        "nmary major\r"
        "n"
        " "
        "sdoor games\r"
        "n"
        " "
        "q");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Bbs::Marks(r), "#1 #4 #3 #1 #1 #4 #3 #6 #6 ");
    const std::string text = fixtures::StripEscapes(r.out);
    EXPECT_NE(text.find("Area: Area test\nLow: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("High: 6"), std::string::npos);
    EXPECT_NE(text.find("Active Msgs: 5"), std::string::npos);
    EXPECT_NE(text.find("Lastread: 2"), std::string::npos);
    EXPECT_NE(text.find("With a MSGID"), std::string::npos);
    EXPECT_NE(text.find("Line two"), std::string::npos);
    // One walk over VELTOR.DAT: one title per scan, the Fido one.
    const std::string title = "Quick New Message Scanning Fido Style Message bases.";
    EXPECT_EQ(text.find(title), text.rfind(title));
    EXPECT_EQ(text.find("JAM"), std::string::npos);
    EXPECT_EQ(bbs.LastRead(), 6);
    screens[jam] = r.out;
    if (!jam) continue;
    EXPECT_EQ(bbs.Faults(), std::vector<std::string>{});
    // The caller's record: UserID his number, HighReadMsg raised with it; the
    // other caller's record untouched.
    EXPECT_EQ(bbs.dir().Read("jam/test.jlr"),
              Text(fixtures::JamLastReadBytes({{fixtures::JamNameCrc("Sam Sysop"), 0, 9, 9},
                                               {fixtures::JamNameCrc("John Doe"), kUser, 6, 6}})));
  }
  EXPECT_EQ(screens[1], screens[0]);
}

// A JAM base that is not there: the caller is told the area cannot be opened,
// the sysop reads in the log where it should be and what to do; the scan
// goes on with the next area.
TEST(JamDoorTest, AMissingBaseIsNamedInTheLog) {
  Bbs bbs(true);
  bbs.areas().push_back(Bbs::Record("gone", 3, bbs.dir().Path("jam/gone")));
  bbs.FidoArea("one", {"John Doe"});
  const fixtures::DoorResult r = bbs.Door("an q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Bbs::Marks(r), "#1 ");
  EXPECT_NE(fixtures::StripEscapes(r.out).find("Error opening message base in " +
                                               bbs.dir().Path("jam/gone")),
            std::string::npos);
  EXPECT_NE(bbs.dir()
                .Read("vltr1.log")
                .find("JAM area Area gone: base " + bbs.dir().Path("jam/gone") +
                      " not found: correct its path in MBOARDS.DAT, then "
                      "run ZARK"),
            std::string::npos)
      << bbs.dir().Read("vltr1.log");
}

// A caller with no record yet gets one appended, and a base without a .jlr
// gets one, as tossers make bases without it.
TEST(JamDoorTest, ALastReadRecordIsAppendedAndAMissingFileMade) {
  Bbs bbs(true);
  fixtures::JamBaseOptions options;
  options.with_last_read = false;
  fixtures::JamMsg m;
  m.to = "John Doe";
  fixtures::WriteJamBase(bbs.dir().Path("jam"), "test", {m, m}, options);
  bbs.areas().push_back(Bbs::Record("test", 3, bbs.dir().Path("jam/test")));
  const fixtures::DoorResult r = bbs.Door("ann q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Bbs::Marks(r), "#1 #2 ");
  EXPECT_EQ(bbs.dir().Read("jam/test.jlr"),
            Text(fixtures::JamLastReadBytes({{fixtures::JamNameCrc("John Doe"), kUser, 2, 2}})));
  EXPECT_EQ(bbs.Faults(), std::vector<std::string>{});
}

// JAM keeps 32-bit numbers and pointers: a pointer that only the low 16 bits
// of the area's highest number share is moved on all the same.
TEST(JamDoorTest, PointersPastSixteenBitsAreKeptWhole) {
  Bbs bbs(true);
  fixtures::JamBaseOptions options;
  options.base_msg_num = 70000;
  fixtures::JamMsg m;
  m.to = "Other";
  fixtures::JamFiles files = fixtures::JamBaseBytes({m, m}, options);
  files.jlr = fixtures::JamLastReadBytes(
      {{fixtures::JamNameCrc("John Doe"), kUser, 70001 & 0xFFFF, 70001 & 0xFFFF}});
  fixtures::WriteJamFiles(bbs.dir().Path("jam"), "test", files, options);
  bbs.areas().push_back(Bbs::Record("test", 3, bbs.dir().Path("jam/test")));
  const fixtures::DoorResult r = bbs.Door("a q");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Low: 70000"), std::string::npos) << text;
  EXPECT_NE(text.find("High: 70001"), std::string::npos);
  EXPECT_NE(text.find("Lastread: 4465"), std::string::npos);
  EXPECT_EQ(bbs.LastRead(), 70001);
  EXPECT_EQ(bbs.Faults(), std::vector<std::string>{});
}

// Keys of a reply: quick scan, read the one message, reply without quoting,
// one line, save, and back to the menu.
constexpr const char* kReplyKeys =
    "a"
    "y"
    "r"
    "nn"
    "Thanks for this.\r"
    "\r"
    "s"
    " "
    " "
    "q";

// The reply's text in a *.MSG: without its control lines (and the LF after
// the CR that ends them), as JAM keeps it.
std::string TextLines(const std::string& msg_text) {
  std::string out;
  size_t at = 0;
  while (at < msg_text.size() && msg_text[at] != '\0') {
    size_t end = msg_text.find('\r', at);
    if (end == std::string::npos) end = msg_text.size();
    std::string line = msg_text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.front() == '\n') line.erase(0, 1);
    if (!line.empty() && line.front() == '\x01') continue;
    if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
    out += line + "\r";
  }
  return out;
}

// The answered message: from a remote writer, with a MSGID and its address.
std::vector<AreaMsg> ReplyMessages() {
  std::vector<AreaMsg> msgs(2);
  msgs[0].to = "Other";
  msgs[1].to = "John Doe";
  msgs[1].from = "Remote Writer";
  msgs[1].subject = "Threads";
  msgs[1].msgid = "2:250/20 0a1b2c3d";
  msgs[1].orig_net = 250;
  msgs[1].orig_node = 20;
  return msgs;
}

// An echomail and a netmail reply to a message with a MSGID: the screens and
// the text lines as in a *.MSG area; in JAM the header field by field.
TEST(JamDoorTest, RepliesOfBothKindsAsAFidoAreaStoresThem) {
  for (const uint8_t kind : {2, 3}) {
    SCOPED_TRACE(kind == 2 ? "echomail" : "netmail");
    std::string screens[2], fido_text;
    for (bool jam : {false, true}) {
      SCOPED_TRACE(jam ? "JAM" : "Fido");
      Bbs bbs(jam);
      bbs.TestArea(ReplyMessages(), 0, kind);
      const fixtures::DoorResult r = bbs.Door(kReplyKeys);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(Bbs::Marks(r), "#2 ");
      screens[jam] = r.out;
      EXPECT_NE(fixtures::StripEscapes(r.out).find(kind == 2 ? "Wrote Echo Msg#3"
                                                             : "Wrote Netmail Msg#3"),
                std::string::npos)
          << fixtures::StripEscapes(r.out);
      if (!jam) {
        const std::string msg = bbs.dir().Read("test/3.msg");
        ASSERT_GT(msg.size(), 190u);
        fido_text = TextLines(msg.substr(190));
        continue;
      }
      EXPECT_EQ(bbs.Faults(), std::vector<std::string>{});
      const std::string jhr = bbs.dir().Read("jam/test.jhr");
      const std::string jdx = bbs.dir().Read("jam/test.jdx");
      const std::string jdt = bbs.dir().Read("jam/test.jdt");
      ASSERT_EQ(jdx.size(), 24u);
      EXPECT_EQ(LongAt(jdx, 16), fixtures::JamNameCrc("Remote Writer"));
      const std::string header = jhr.substr(LongAt(jdx, 20));
      ASSERT_GE(header.size(), 76u);
      const uint32_t text_at = LongAt(header, 60);
      ASSERT_LE(text_at, jdt.size());
      const std::string text = jdt.substr(text_at);
      EXPECT_EQ(text, fido_text);
      EXPECT_NE(text.find("Thanks for this.\r"), std::string::npos) << text;
      EXPECT_EQ(text.find('\x01'), std::string::npos);
      EXPECT_EQ(text.find('\n'), std::string::npos);
      EXPECT_EQ(
          text.find("--- VELTOR v2.20\r * Origin: The Test BBS (2:250/10)\r") != std::string::npos,
          kind == 2)
          << text;

      // The header as the fixture writer lays it out: the door's own MSGID
      // serial and its dates taken over, everything else given.
      fixtures::JamMsg want;
      want.from = "John Doe";
      want.to = "Remote Writer";
      want.subject = "Re: Threads";
      want.text = text;
      want.reply = "2:250/20 0a1b2c3d";
      // Local and private, echomail or netmail.
      want.attributes = 0x00000001u | 0x00000004u | (kind == 2 ? 0x01000000u : 0x02000000u);
      for (const auto& [id, data] : SubfieldsOf(header)) {
        if (id == 4) want.msgid = data;
      }
      if (kind == 2) {
        EXPECT_EQ(want.msgid.rfind("2:250/10 ", 0), 0u) << want.msgid;
        EXPECT_EQ(want.msgid.size(), 17u) << want.msgid;
      } else {
        EXPECT_EQ(want.msgid, "");  // netmail replies carry none, as in a *.MSG area
        want.orig = "2:250/10";
        want.dest = "2:250/20";
      }
      want.date_written = LongAt(header, 36);
      fixtures::Bytes bytes = fixtures::JamHeaderBytes(want, 3, text_at);
      fixtures::PutLong(bytes, 44, LongAt(header, 44));  // DateProcessed: the moment of saving
      EXPECT_EQ(header, Text(bytes));
      // ActiveMsgs and ModCounter raised once.
      EXPECT_EQ(LongAt(jhr, 12), 3u);
      EXPECT_EQ(LongAt(jhr, 8), 8u);
    }
    EXPECT_EQ(screens[1], screens[0]);
  }
}

// Another program holding JAM's classic lock on the .JHR's first byte makes
// the door's save wait until it lets go; then the reply is stored.
TEST(JamDoorTest, ASaveWaitsForAToolHoldingTheBaseLock) {
  Bbs bbs(true);
  bbs.TestArea(ReplyMessages(), 0, 2);
  platform_test::ClassicLockHolder holder;
  ASSERT_TRUE(holder.Start(bbs.dir().Path("jam/test.jhr"), 0, 700));
  const auto t0 = std::chrono::steady_clock::now();
  const fixtures::DoorResult r = bbs.Door(kReplyKeys);
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GE(waited, 500);
  EXPECT_NE(fixtures::StripEscapes(r.out).find("Wrote Echo Msg#3"), std::string::npos);
  EXPECT_EQ(bbs.dir().Read("jam/test.jdx").size(), 24u);
  EXPECT_EQ(bbs.Faults(), std::vector<std::string>{});
}

}  // namespace jam_e2e
