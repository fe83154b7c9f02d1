// The main menu of the real door in a temporary BBS: the caller lookup, the
// menus by level, the other name, the new files scan, and its endings.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "fixtures/bbs_dir.h"
#include "fixtures/door_runner.h"
#include "fixtures/host_files.h"
#include "fixtures/scripted_line.h"

namespace {

// Runs the door binary in a BBS folder built anew for each test, feeds it scripted keys, and
// checks exit code, screen text and log. SetUp lays down the configuration, two users and an empty
// area list; a test may replace or remove any of these before it calls Door, which writes the drop
// file and starts the program for node 1. Screen text is compared only after StripEscapes. The
// last test starts the door by itself, because it also needs signals and a terminal.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.MakeDir("users");
    dir_.MakeDir("data");
    dir_.MakeDir("work");
    dir_.MakeDir("files");
    // The work folder is spelled in another case than the one made above, users is a full path and
    // data a relative one, so the door has to cope with each form.
    fixtures::WriteVeltorCfg(dir_.path(), {"WORK", dir_.Path("users"), "data"});
    data::UserRecord other;
    other.Handle = "Somebody";
    other.FullName = "Some Body";
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    john.UserNumber = 1;
    john.FileLevel = 10;
    // The new files test rests on this date: an entry of 11/03/93 is shown, one of 11/02/93 is
    // not.
    john.LastCallDate = fixtures::PackedDate(11, 3, 1993);
    john.Calls = 2;
    john.PublicPosts = 4;
    // John must stay second: his UserNumber 1 is his place in the file counted from zero.
    fixtures::WriteUserLst(dir_.Path("users"), std::vector<data::UserRecord>{other, john});
    fixtures::WriteVeltorDat(dir_.Path("data"), {});
  }

  // All keys are handed over at once and the input then ends. A string that stops at the menu
  // without q therefore ends the door as a lost carrier with code 1.
  fixtures::DoorResult Door(const std::string& input, const fixtures::DropFile& drop = {}) {
    dir_.WriteDropFile(1, drop);
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.input = input;
    return fixtures::RunVeltor(run);
  }
  // The log grows over the runs within one test, so a test that runs the door repeatedly sees the
  // records of all its runs unless it removes the file.
  std::string Log() const { return dir_.Read("vltr1.log"); }

  fixtures::BbsDir dir_;
};

TEST_F(MenuTest, TheCallerIsFoundByFullNameOrHandle) {
  struct Case {
    const char* first;
    const char* last;
  };
  // JOHN DOE has to match the full name, and JOHNNY with a dot for the last name the handle. The
  // records are in mixed case, so the lookup must ignore case.
  for (const Case& c : {Case{"JOHN", "DOE"}, Case{"JOHNNY", "."}}) {
    SCOPED_TRACE(c.first);
    fixtures::DropFile drop;
    drop.caller_first = c.first;
    drop.caller_last = c.last;
    fixtures::DoorResult r = Door("q", drop);
    EXPECT_EQ(r.exit_code, 0);
    const std::string text = fixtures::StripEscapes(r.out);
    EXPECT_NE(text.find("Version 2.20 - New Message Scanning Door for Z.U.P. 2.6e"),
              std::string::npos);
    // In the second case the drop file says JOHNNY, so the greeting John can only come from the
    // record that was found.
    EXPECT_NE(text.find("      John, which option would you like to run? <A,D,F,Y,Q>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Now back to VELTOR TEST BBS"), std::string::npos);
  }
  // The log names the caller as the drop file does, in capitals, and leaves out the lone dot.
  EXPECT_NE(Log().find("JOHNNY done using VELTOR v2.20"), std::string::npos) << Log();
  EXPECT_NE(Log().find("JOHN DOE done using VELTOR v2.20"), std::string::npos);
}

TEST_F(MenuTest, ACallerNotInTheUserFileIsRefused) {
  fixtures::DropFile drop;
  drop.caller_first = "NOT";
  drop.caller_last = "LISTED";
  fixtures::DoorResult r = Door(" ", drop);
  // Being refused is an ordinary end of the door, with code 0.
  EXPECT_EQ(r.exit_code, 0);
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Um.. something is wrong here.  You're not in the userfile."),
            std::string::npos);
  EXPECT_EQ(text.find("Available VELTOR commands"), std::string::npos);
}

TEST_F(MenuTest, SysopCommandsNeedALevelAbove200) {
  fixtures::DropFile drop;
  // 200 is the highest level still refused and 201 the lowest admitted; the two runs together pin
  // the limit from both sides.
  drop.security = 200;
  // N and S are refused at 200: the door waits for a key it accepts.
  fixtures::DoorResult r = Door("nsq", drop);
  EXPECT_EQ(r.exit_code, 0);
  std::string text = fixtures::StripEscapes(r.out);
  EXPECT_EQ(text.find("(N)ame Search"), std::string::npos);
  // A command left off the menu could still answer to its key, so its dialogue must be absent too.
  EXPECT_EQ(text.find("Search for messages to who?"), std::string::npos);
  EXPECT_NE(text.find("<A,D,F,Y,Q>"), std::string::npos);

  drop.security = 201;
  r = Door("q", drop);
  text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("      (N)ame Search     - Checks ALL messages for specified name."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("      (S)ubject Search  - Checks ALL messages for specifed subject."),
            std::string::npos);
  EXPECT_NE(text.find("<A,D,N,S,F,Y,Q>"), std::string::npos);
  EXPECT_NE(text.find("      (O)ther name      - Adds an alternate name to scan for."),
            std::string::npos);
  EXPECT_NE(text.find("      (Q)uit to BBS     - VELTOR TEST BBS"), std::string::npos);
  EXPECT_NE(text.find("      Time remaining this call : 60 minutes."), std::string::npos);
}

TEST_F(MenuTest, TheOtherNameStaysForTheCall) {
  // After the name and a pause, y opens the screen that shows the caller's names. Finding Jd there
  // proves the name outlived the dialogue that took it. The typed jd is echoed as JD and kept as
  // Jd.
  fixtures::DoorResult r = Door("ojd\r y q");
  EXPECT_EQ(r.exit_code, 0);
  const std::string text = fixtures::StripEscapes(r.out);
  // The typed name's Enter ends its line: the confirmation follows on the
  // next, with no blank row between.
  EXPECT_NE(text.find("Search for messages to who? JD\nJd will be added to all Quick and "
                      "Detailed Message scans."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Other name: Jd"), std::string::npos);
  EXPECT_NE(text.find("Handle    : Johnny"), std::string::npos);
  EXPECT_NE(Log().find("Added Jd to names to check"), std::string::npos);
}

TEST_F(MenuTest, NewFilesFromTheLastCallOn) {
  // Only NEW.ZIP exists on the disk. The 1234 in the expected listing is the size of this file,
  // while LOST.ZIP, listed but absent, is shown as Offline.
  fixtures::WriteFile(dir_.Path("files"), "NEW.ZIP", fixtures::Bytes(1234, 0));
  // The entries lie one day before the last call, on its day and after it, which shows that the
  // day itself counts as new.
  fixtures::WriteDirList(dir_.Path("files"), "UPLOADS",
                         {{"OLD.ZIP", "Before the last call", "11/02/93", 0, {}},
                          {"NEW.ZIP", "On the day of the last call", "11/03/93", 0, {}},
                          {"LOST.ZIP", "Not on the disk", "12/24/93", 0, {}}});
  fixtures::WriteFboards(dir_.Path("data"),
                         {{"Uploads", "UPLOADS", dir_.Path("files"), 0, '@', {}}});
  fixtures::DropFile drop;
  drop.graphics = 0;  // plain text: no cursor moves to erase anything
  fixtures::DoorResult r = Door("fn  q", drop);
  EXPECT_EQ(r.exit_code, 0);
  const std::string text = fixtures::StripEscapes(r.out);
  EXPECT_NE(text.find("Scanning area : Uploads\n"
                      "NEW.ZIP          1234 On the day of the last call\n"
                      "LOST.ZIP      Offline Not on the disk\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("OLD.ZIP"), std::string::npos);
  EXPECT_NE(Log().find("Did New Files Scan"), std::string::npos);
}

TEST_F(MenuTest, ABadHudsonCountIsANumericFormatFailure) {
  // SetUp leaves the fourth value out and the door starts normally; a value that is present but no
  // number ends it with code 106.
  fixtures::WriteVeltorCfg(dir_.path(), {"WORK", dir_.Path("users"), "data", "x"});
  fixtures::DoorResult r = Door("q");
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_NE(Log().find("I/O ERROR : Bad numeric format"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Error : 106 ("), std::string::npos);
}

TEST_F(MenuTest, AMissingConfigurationIsToldToTheCaller) {
  dir_.Remove("VELTOR.CFG");
  fixtures::DoorResult r = Door(" ");
  EXPECT_EQ(r.exit_code, 0);
  const std::string text = fixtures::StripEscapes(r.out);
  // The sysop is named although the configuration is gone, so the name must not depend on that
  // file.
  EXPECT_NE(text.find("Tell Sam Sysop that the config file is wrong or missing!"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("VELTOR.CFG not found!"), std::string::npos);
}

TEST_F(MenuTest, TheLineEndingAtTheMenuEndsTheDoor) {
  // A signal of 0 means none is sent and the input simply ends; pty runs the door on a terminal.
  struct Case {
    const char* what;
    int signal;
    bool pty;
    int code;
    const char* record;
  };
  const Case cases[] = {
      {"end of file", 0, false, 1, "Carrier Lost"},
      {"hang-up", SIGHUP, false, 1, "Carrier Lost"},
      {"terminate", SIGTERM, false, 8, "Forced Exit via RAXIT Semaphore"},
      {"terminate on a terminal", SIGTERM, true, 8, "Forced Exit via RAXIT Semaphore"},
      {"hang-up on a terminal", SIGHUP, true, 1, "Carrier Lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the Carrier Lost record of an earlier case would still be there and could
    // satisfy a later one.
    dir_.Remove("vltr1.log");
    dir_.WriteDropFile(1, {});
    fixtures::DoorRun run;
    run.cwd = dir_.path();
    run.args = {"1"};
    run.pty = c.pty;
    // The input must stay open, or its end would finish the door as Carrier Lost before the signal
    // came. Waiting for the prompt makes sure the signal arrives at the menu and not during
    // startup.
    if (c.signal != 0) {
      run.keep_stdin_open = true;
      run.signal = c.signal;
      run.signal_after_output = "which option would you like to run?";
    }
    fixtures::DoorResult r = fixtures::RunVeltor(run);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_TRUE(r.terminal_restored);
    EXPECT_NE(fixtures::StripEscapes(r.out).find("which option would you like to run?"),
              std::string::npos);
    EXPECT_NE(Log().find(std::string("   ") + c.record), std::string::npos) << Log();
  }
}

}  // namespace
