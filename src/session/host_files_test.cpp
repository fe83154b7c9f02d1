// The door's side of the host files: VELTOR.CFG, the caller in USER.LST, the
// posting counter.
#include "session/host_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"
#include "platform/dos_error.h"
#include "platform/linux_file_system.h"

namespace {

using fixtures::Bytes;

data::UserRecord User(const std::string& handle, const std::string& full, int16_t number) {
  data::UserRecord u;
  u.Handle = handle;
  u.FullName = full;
  u.UserNumber = number;
  u.PublicPosts = 41;
  for (size_t i = 0; i < 10; ++i) u.Colours[i] = static_cast<uint8_t>(number * 16 + i);
  return u;
}

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller(drop_);
    h_.v.setup.config.work_dir = h_.dir.path() + "/";
    h_.v.setup.config.user_dir = h_.dir.path() + "\\users\\";  // both separators
    h_.v.setup.config.area_dir = h_.dir.path() + "/data/";
    h_.dir.MakeDir("users");
    h_.dir.MakeDir("data");
  }
  std::string Users() const { return h_.dir.Path("users"); }
  std::string Data() const { return h_.dir.Path("data"); }

  void WriteUsers() {
    fixtures::WriteUserLst(Users(), std::vector<data::UserRecord>{
                                        User("Sysop", "Sam Sysop", 0),
                                        User("Hacker", "Someone Else", 1),
                                        User("Johnny", "John Doe", 2),
                                    });
  }

  fixtures::DropFile drop_;
  fixtures::DoorHarness h_;
};

TEST_F(HostFilesTest, FindsTheCallerByHandleOrFullNameIgnoringCase) {
  struct Case {
    const char* first;
    const char* last;
    int16_t number;
  };
  const Case cases[] = {
      {"JOHN", "DOE", 2},  // full name in other letter case
      {"johnny", ".", 2},  // one-word name given as first name and "."
      {"SOMEONE", "ELSE", 1},
      {"Hacker", ".", 1},  // a handle matches before a later full name
  };
  WriteUsers();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last);
    h_.kit.state.caller_first_name = c.first;
    h_.kit.state.caller_last_name = c.last;
    h_.kit.state.caller_name =
        std::string(c.first) + (std::string(c.last) == "." ? " ." : std::string(" ") + c.last);
    h_.v.caller.user_found = false;
    fixtures::DoorOutcome out =
        h_.Run([&] { session::find_caller(h_.kit, h_.v.setup, h_.v.caller); });
    EXPECT_FALSE(out.ended);
    EXPECT_TRUE(h_.v.caller.user_found);
    EXPECT_EQ(h_.v.caller.user.UserNumber, c.number);
  }
  EXPECT_EQ(h_.kit.state.caller_name, "Hacker");
  EXPECT_EQ(h_.kit.state.caller_last_name, "");
}

TEST_F(HostFilesTest, ACallerNotInTheUserFileIsSentBack) {
  WriteUsers();
  h_.kit.state.caller_name = "Nobody Here";
  h_.line.Keys(" ");
  fixtures::DoorOutcome out =
      h_.Run([&] { session::find_caller(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_EQ(out.code, 0);
  EXPECT_FALSE(out.failure);
  EXPECT_NE(out.text.find("Um.. something is wrong here.  You're not in the userfile."),
            std::string::npos);
  EXPECT_FALSE(h_.v.caller.user_found);
}

TEST_F(HostFilesTest, MissingOrTruncatedUserFile) {
  fixtures::DoorOutcome out =
      h_.Run([&] { session::find_caller(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_EQ(out.code, 0);
  EXPECT_FALSE(out.failure);
  EXPECT_NE(h_.dir.Read("vltr1.log").find(h_.v.setup.config.user_dir + "User.Lst not found."),
            std::string::npos);

  // The caller is not in the whole records, and the last one is short.
  WriteUsers();
  fixtures::AppendBytes(fixtures::FindNoCase(Users(), "USER.LST"), Bytes(100, 0));
  h_.kit.state.caller_name = "Nobody Here";
  out = h_.Run([&] { session::find_caller(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 100);
  // A caller in a whole record before the short one is found.
  h_.kit.state.caller_name = "John Doe";
  out = h_.Run([&] { session::find_caller(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(h_.v.caller.user.UserNumber, 2);
}

TEST_F(HostFilesTest, ColoursComeFromTheCallersRecord) {
  WriteUsers();
  h_.v.caller.user.UserNumber = 2;
  session::read_caller_colours(h_.kit, h_.v.setup, h_.v.caller);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(h_.v.caller.colours[i], 2 * 16 + i);
  // A record number beyond the file is a read past its end.
  h_.v.caller.user.UserNumber = 3;
  fixtures::DoorOutcome out =
      h_.Run([&] { session::read_caller_colours(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_EQ(out.code, 100);
}

TEST_F(HostFilesTest, CountingAReplyChangesExactlyTheTwoCounterBytes) {
  // A record full of host bytes the door does not know, and a length byte
  // too large for its field: writing back decoded fields would change them.
  std::vector<Bytes> records;
  for (int16_t n = 0; n < 3; ++n) {
    Bytes r(585);
    for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 7 + n);
    fixtures::PutPString(r, 0, 36, n == 1 ? "JOHNNY" : "Other");
    fixtures::PutPString(r, 37, 36, "x");
    r[37] = 250;
    fixtures::PutWord(r, 468, 0xFFFF);  // wraps to 0
    records.push_back(r);
  }
  const std::string path = fixtures::WriteUserLst(Users(), records);
  const Bytes before = fixtures::ReadFile(path);
  h_.kit.state.caller_name = "Johnny";
  h_.v.caller.user.UserNumber = 1;

  const uint16_t in_memory = h_.v.caller.user.PublicPosts;
  session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller);
  // The record in memory stays as find_caller took it for the information screen.
  EXPECT_EQ(h_.v.caller.user.PublicPosts, in_memory);
  const Bytes after = fixtures::ReadFile(path);
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) changed.push_back(i);
  EXPECT_EQ(changed, (std::vector<size_t>{585 + 468, 585 + 469}));
  EXPECT_EQ(after[585 + 468], 0);
  EXPECT_EQ(after[585 + 469], 0);

  // The record at UserNumber is somebody else's: a message, nothing written.
  h_.v.caller.user.UserNumber = 2;
  fixtures::DoorOutcome out =
      h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_NE(out.text.find("Um.. something is wrong here."), std::string::npos);
  EXPECT_EQ(fixtures::ReadFile(path), after);

  // Beyond the file: a read past its end.
  h_.v.caller.user.UserNumber = 3;
  out = h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_EQ(out.code, 100);
  EXPECT_EQ(fixtures::ReadFile(path), after);
}

// The counter is raised under a lock of the caller's record: a lock another
// node holds for a while is waited for, one that stays is given up on.
TEST_F(HostFilesTest, CountingWaitsForTheRecordLockAndGivesUpOnOneThatStays) {
  const std::string path = fixtures::WriteUserLst(
      Users(),
      std::vector<data::UserRecord>{User("Other", "Some One", 0), User("Johnny", "John Doe", 1)});
  h_.kit.state.caller_name = "Johnny";
  h_.v.caller.user.UserNumber = 1;
  const int64_t before = h_.clock.MonotonicMs();
  h_.fs.Fail(platform::FsOp::kLock, platform::kDosLockViolation).Matching("user.lst").Times(3);
  session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller);
  EXPECT_EQ(fixtures::ReadFile(path)[585 + 468], 42);
  EXPECT_EQ(h_.clock.MonotonicMs() - before, 3 * 100);  // three pauses between attempts
  EXPECT_TRUE(h_.fs.HeldLocks().empty());
  const std::string lock = "lock " + h_.v.setup.config.user_dir + "user.lst 585+585";
  EXPECT_NE(std::find(h_.fs.log().begin(), h_.fs.log().end(), lock), h_.fs.log().end());

  h_.fs.Fail(platform::FsOp::kLock, platform::kDosLockViolation).Matching("user.lst");
  fixtures::DoorOutcome out =
      h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(fixtures::ReadFile(path)[585 + 468], 42);  // not counted twice, nor at all
  EXPECT_NE(h_.Log().find("User.Lst stays locked by another program"), std::string::npos);
  EXPECT_TRUE(h_.fs.HeldLocks().empty());
}

// Two nodes counting replies of the same caller at the same moment lose none.
TEST_F(HostFilesTest, CountingFromTwoNodesAtOnceLosesNothing) {
  const std::string path = fixtures::WriteUserLst(
      Users(),
      std::vector<data::UserRecord>{User("Other", "Some One", 0), User("Johnny", "John Doe", 1)});
  constexpr int kEach = 100;
  std::vector<pid_t> nodes;
  for (int node = 0; node < 2; ++node) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      platform::LinuxFileSystem fs(h_.dir.path());
      fixtures::ScriptedLine line(h_.clock);
      doorio::DoorKit kit(line, fs);
      kit.state.caller_name = "Johnny";
      session::Caller caller;
      caller.user.UserNumber = 1;
      for (int i = 0; i < kEach; ++i) session::count_posted_reply(kit, h_.v.setup, caller);
      _exit(0);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
  }
  const Bytes after = fixtures::ReadFile(path);
  EXPECT_EQ(after[585 + 468] | after[585 + 469] << 8, 41 + 2 * kEach);
}

// A user file that is there but cannot be written says so, instead of
// calling itself missing.
TEST_F(HostFilesTest, CountingIntoAFileThatCannotBeOpenedSaysWhy) {
  fixtures::WriteUserLst(Users(), std::vector<data::UserRecord>{User("Johnny", "John Doe", 0)});
  h_.fs.FailErrno(platform::FsOp::kOpen, EACCES).Matching("user.lst");
  fixtures::DoorOutcome out =
      h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_NE(h_.Log().find("User.Lst could not be opened: File access denied."), std::string::npos)
      << h_.Log();
  EXPECT_EQ(h_.Log().find("not found"), std::string::npos);
}

// A record that cannot be read or written back leaves the reply uncounted
// and the door going, the record's lock given back.
TEST_F(HostFilesTest, CountingARecordThatCannotBeReadOrWrittenOnlyLogs) {
  for (platform::FsOp op : {platform::FsOp::kRead, platform::FsOp::kWrite}) {
    const std::string path = fixtures::WriteUserLst(
        Users(), std::vector<data::UserRecord>{User("Johnny", "John Doe", 0)});
    h_.kit.state.caller_name = "Johnny";
    h_.v.caller.user.UserNumber = 0;
    h_.fs.ClearFaults();
    h_.fs.FailErrno(op, EIO).Matching("user.lst");
    fixtures::DoorOutcome out =
        h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
    EXPECT_FALSE(out.ended) << platform::FsOpName(op);
    EXPECT_EQ(fixtures::ReadFile(path)[468], 41) << platform::FsOpName(op);
    EXPECT_NE(h_.Log().find("the reply was not counted."), std::string::npos) << h_.Log();
    EXPECT_TRUE(h_.fs.HeldLocks().empty()) << platform::FsOpName(op);
  }
}

TEST_F(HostFilesTest, CountingWithoutAUserFileOnlyLogs) {
  fixtures::DoorOutcome out =
      h_.Run([&] { session::count_posted_reply(h_.kit, h_.v.setup, h_.v.caller); });
  EXPECT_FALSE(out.ended);
  EXPECT_NE(h_.dir.Read("vltr1.log").find("User.Lst not found."), std::string::npos);
}

TEST_F(HostFilesTest, AccessNeedsTheLevelAndTheFlag) {
  h_.v.caller.user.FlagLetters = fixtures::FlagBits("BX");
  h_.kit.state.security_level = 50;
  struct Case {
    uint8_t level;
    char flag;
    bool allowed;
  };
  const Case cases[] = {
      {50, '@', true}, {51, '@', false}, {0, 'B', true},
      {0, 'X', true},  {0, 'C', false},  {60, 'B', false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session::may_access(h_.kit.state.security_level, h_.v.caller.user, c.level, c.flag),
              c.allowed)
        << int(c.level) << c.flag;
}

// The door logs an unmapped drive of VELTOR.CFG once a call, however often
// the configuration is read again.
TEST_F(HostFilesTest, AnUnmappedDriveIsLoggedOnce) {
  fixtures::WriteVeltorCfg(h_.dir.path(), {"C:\\BBS", "C:\\USERS", "data", "0"});
  session::read_config(h_.kit, h_.v.setup);
  session::read_config(h_.kit, h_.v.setup);
  const std::string text =
      "drive C: is not mapped: link dosdevices/c: to the folder that stands for it";
  const std::string log = h_.Log();
  ASSERT_NE(log.find(text), std::string::npos) << log;
  EXPECT_EQ(log.find(text, log.find(text) + 1), std::string::npos) << log;
}

TEST_F(HostFilesTest, ReadsTheConfigurationFromTheStartDirectory) {
  fixtures::WriteVeltorCfg(h_.dir.path(), {"C:\\BBS", "users", "D:\\DATA\\", " 2"});
  session::read_config(h_.kit, h_.v.setup);
  EXPECT_EQ(h_.v.setup.config.work_dir, "C:\\BBS\\");
  EXPECT_EQ(h_.v.setup.config.user_dir, "users\\");
  EXPECT_EQ(h_.v.setup.config.area_dir, "D:\\DATA\\");
  EXPECT_EQ(h_.v.setup.hudson_base_count, 2);

  fixtures::WriteVeltorCfg(h_.dir.path(), {"a", "b", "c", "x"});
  fixtures::DoorOutcome out = h_.Run([&] { session::read_config(h_.kit, h_.v.setup); });
  EXPECT_TRUE(out.failure);
  EXPECT_EQ(out.code, 106);
}

}  // namespace
