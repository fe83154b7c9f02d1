// The real door over Squish areas in a temporary BBS: each scan shows a Squish
// area as it shows a Fido area holding the same messages, byte for byte; the
// last-read entry of the caller's user number; the reader; an echomail and a
// netmail reply stored in the base (checked by the base checker and field by
// field); and a save that waits for another tool's lock on the base.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "data/area_record.h"
#include "data/user_record.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/fido_files.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "fixtures/squish_check.h"
#include "fixtures/squish_files.h"

namespace {

constexpr int kSquishCaller = 3;  // the caller's user number: his entry of NAME.SQL

// One message, laid out alike in a Fido area and a Squish base.
struct SquishMail {
  uint32_t number;  // the *.MSG number, the UMSGID
  std::string to;
  std::string subject = "Subj";
  std::string from = "Some Writer";
  std::string text = "Hello\r";
};

std::vector<std::string> SquishProblemsOf(const std::string& base) {
  return fixtures::CheckSquishBase(base);
}

class SquishDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("users");
    dir_.MakeDir("data");
    dir_.MakeDir("work");
    dir_.MakeDir("sq");
    fixtures::WriteVeltorCfg(dir_.path(), {"WORK", dir_.Path("users"), "data"});
    std::vector<data::UserRecord> users(kSquishCaller + 1);
    for (size_t i = 0; i < users.size(); ++i) {
      users[i].Handle = users[i].FullName = "User " + std::to_string(i);
      users[i].UserNumber = static_cast<int32_t>(i);
    }
    users[kSquishCaller].Handle = "Johnny";
    users[kSquishCaller].FullName = "John Doe";
    users[kSquishCaller].FlagLetters = fixtures::FlagBits("B");
    fixtures::WriteUserLst(dir_.Path("users"), users);
  }

  // Every test ends with each base of sq/ sound.
  void TearDown() override {
    for (const std::string& name : bases_) {
      for (const std::string& problem : SquishProblemsOf(dir_.Path("sq/" + name))) {
        ADD_FAILURE() << name << ": " << problem;
      }
    }
  }

  static data::AreaRecord AreaOf(const std::string& name, uint8_t base_type,
                                 const std::string& path) {
    data::AreaRecord a;
    a.Name = "Area " + name;
    a.Kind = 1;
    a.BaseType = base_type;
    a.Path = path;
    a.WriteLevel = 255;
    a.Address = "2:250/10";
    a.Origin = "The Test BBS";
    return a;
  }
  data::AreaRecord FidoArea(const std::string& name, const std::vector<SquishMail>& mail,
                            uint32_t last_read) {
    dir_.MakeDir(name);
    for (const SquishMail& m : mail) {
      fixtures::MsgHeader h;
      h.from = m.from;
      h.to = m.to;
      h.subject = m.subject;
      h.date_time = "26 Jul 89  19:36:04";
      fixtures::WriteMsgFile(dir_.Path(name), static_cast<int>(m.number), h, m.text);
    }
    std::vector<uint16_t> words(kSquishCaller + 1, 0);
    words[kSquishCaller] = static_cast<uint16_t>(last_read);
    fixtures::WriteLastReadFile(dir_.Path(name), words);
    return AreaOf(name, 1, dir_.Path(name));
  }
  data::AreaRecord SquishArea(const std::string& name, const std::vector<SquishMail>& mail,
                              uint32_t last_read, const std::string& file_name = "") {
    std::vector<fixtures::SquishMsg> msgs;
    for (const SquishMail& m : mail) {
      fixtures::SquishMsg s;
      s.umsgid = m.number;
      s.from = m.from;
      s.to = m.to;
      s.subject = m.subject;
      s.text = m.text;
      msgs.push_back(s);
    }
    const std::string stored = file_name.empty() ? name : file_name;
    fixtures::WriteSquishBase(dir_.Path("sq"), stored, msgs);
    std::vector<uint32_t> entries(kSquishCaller + 1, 0);
    entries[kSquishCaller] = last_read;
    fixtures::WriteSquishLastRead(dir_.Path("sq"), stored + ".sql", entries);
    bases_.push_back(stored);
    return AreaOf(name, 4, dir_.Path("sq/" + name));
  }

  fixtures::DoorResult Door(const std::vector<data::AreaRecord>& areas, const std::string& input,
                            int security = 100) {
    fixtures::WriteVeltorDat(dir_.Path("data"), areas);
    fixtures::DropFile drop;
    drop.security = security;
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }
  uint32_t SquishLastRead(const std::string& name) {
    const fixtures::Bytes sql = fixtures::ReadFile(dir_.Path("sq/" + name + ".sql"));
    const size_t at = static_cast<size_t>(kSquishCaller) * 4;
    if (sql.size() < at + 4) return 0;
    return static_cast<uint32_t>(sql[at] | sql[at + 1] << 8 | sql[at + 2] << 16 |
                                 sql[at + 3] << 24);
  }
  // The "Msg #" marks of the local console, in order.
  static std::string Marks(const fixtures::DoorResult& r) {
    std::string marks;
    size_t at = 0;
    while ((at = r.err.find("Msg #", at)) != std::string::npos) {
      size_t end = at + 5;
      while (end < r.err.size() && isdigit(static_cast<unsigned char>(r.err[end]))) ++end;
      marks += r.err.substr(at + 4, end - at - 4) + " ";
      at = end;
    }
    return marks;
  }

  fixtures::BbsDir dir_;
  std::vector<std::string> bases_;
};

// What the caller is shown of one area: from its header line to the end of
// its last offer (the scans' titles and closing texts left out).
std::string SquishAreaPart(const std::string& out, const std::string& name) {
  const size_t start = out.find("Area: ");
  if (start == std::string::npos) return "(no area) " + out;
  size_t end = out.size();
  for (const char* closing : {"Quick New Message Scan", "Detailed New Message Scan",
                              "Scanning for a specific name", "Scanning Fido Style",
                              "Scanning Squish Style", "Scanning for "}) {
    const size_t at = out.find(closing, start + 6);
    if (at != std::string::npos && at < end) end = at;
  }
  std::string part = out.substr(start, end - start);
  // The clear screen and colour a following title begins with.
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string tail : {"\x1B[2J\x1B[H", "\x1B[0;36;40m"}) {
      if (part.size() >= tail.size() && part.compare(part.size() - tail.size(), tail.size(), tail) == 0) {
        part.resize(part.size() - tail.size());
        cut = true;
      }
    }
  }
  if (part.find(name) == std::string::npos) return "(another area) " + part;
  return part;
}

TEST_F(SquishDoorTest, EachScanShowsASquishAreaAsAFidoAreaOfTheSameMail) {
  const std::vector<SquishMail> mail = {
      {10, "John Doe", "First", "Some Writer", "\x01MSGID: 1:2/3 abcd\rHello John\rBye\r"},
      {11, "Mary Major", "Mary's"},
      {12, "Johnny", "Door Games"},
      {13, "JOHN DOE", "door games"},  // another case: no match
      {14, "Jd", "Other"},
      {15, "Someone", "Door Games"},
      {16, "Jd", "Last", "@HIDDEN writer"},
  };
  struct Case {
    const char* what;
    std::string keys;
    int security;
    std::string marks;
    uint32_t last_read_after;  // the caller's entry afterwards
  } cases[] = {
      // O sets the other name; A scans from the last-read pointer (12).
      {"quick", "oJd\r a" "nnn" " q", 100, "#12 #14 #16 ", 16},
      // D from the first message; the first one read, one page.
      {"detailed", "d" "yc" "n" " q", 100, "#10 #12 ", 16},
      // N for a typed name, S for a subject: exact texts, last read kept.
      {"name", "nmary major\r" "n" " q", 201, "#11 ", 12},
      {"subject", "sdoor games\r" "n" "n" " q", 201, "#12 #15 ", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const data::AreaRecord fido = FidoArea("mail", mail, 12);
    const fixtures::DoorResult f = Door({fido}, c.keys, c.security);
    ASSERT_EQ(f.exit_code, 0) << Marks(f) << fixtures::StripEscapes(f.out);
    const data::AreaRecord squish = SquishArea("mail", mail, 12);
    const fixtures::DoorResult s = Door({squish}, c.keys, c.security);
    ASSERT_EQ(s.exit_code, 0) << s.err;
    EXPECT_EQ(Marks(s), c.marks);
    EXPECT_EQ(Marks(f), c.marks);
    EXPECT_EQ(SquishAreaPart(s.out, "Area mail"), SquishAreaPart(f.out, "Area mail"));
    EXPECT_EQ(SquishLastRead("mail"), c.last_read_after);
    EXPECT_EQ(fixtures::ReadLastReadEntry(dir_.Path("mail"), kSquishCaller),
              static_cast<int>(c.last_read_after));
  }
}

}  // namespace
