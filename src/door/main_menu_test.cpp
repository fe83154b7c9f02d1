// The main menu in-process: the scan announcement and the configuration read
// before every command.
#include "door/main_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"

namespace {

// Lays out a start directory with a configuration, one user and the directories the configuration
// names. The configuration has no fourth line, so the Hudson base count is 0.
class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
    fixtures::WriteVeltorCfg(h_.dir.path(), {"work", "users", "data"});
    data::UserRecord john;
    // This makes AnnounceScan take its single-name branch.
    john.Handle = "JOHN DOE";  // equal to the full name apart from case
    john.FullName = "John Doe";
    fixtures::WriteUserLst(h_.dir.Path("users"), std::vector<data::UserRecord>{john});
    h_.dir.MakeDir("data");
    h_.dir.MakeDir("work");
  }
  fixtures::DoorHarness h_;
};

TEST_F(MainMenuTest, TheQuickScanAnnouncesTheNamesItLooksFor) {
  h_.v.caller.other_name = "Jd";
  // The "a" picks the command, and the blanks answer the prompts that wait for a key.
  h_.line.Keys("a").Keys(" ").Keys(" ").Keys(" ");
  fixtures::DoorOutcome out = h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.scan.command_key, 'A');
  // The newline right after the name is part of the check: a second name would put " and " there.
  EXPECT_NE(out.text.find("Searching for new messages to John Doe\n"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("Veltor will also be checking messages to Jd\n"), std::string::npos);
  EXPECT_NE(out.text.find("Quick New Message Scan now completed."), std::string::npos);
  EXPECT_NE(h_.dir.Read("vltr1.log").find("Did Quick New Msg Scan"), std::string::npos);
}

// A set-up fault that ends the call is named in the log, with the file the
// door looked for, so that the sysop can mend it.
TEST(MainMenuSetUpTest, FaultsThatEndTheCallAreLogged) {
  struct Case {
    const char* what;
    // Applied after a complete, working set-up has been written, so each case breaks exactly one
    // thing.
    std::function<void(fixtures::DoorHarness&)> lay;
    int code;
    const char* logged;  // "@" stands for the start directory
  };
  const Case cases[] = {
      {"no VELTOR.CFG", [](fixtures::DoorHarness& h) { h.dir.Remove("VELTOR.CFG"); }, 0,
       "VELTOR.CFG not found in the start directory @"},
      {"line 4 no number",
       [](fixtures::DoorHarness& h) {
         // Rewrites the file with a fourth line that is a word, the one fault here that ends with
         // a run-time failure code instead of 0.
         fixtures::WriteVeltorCfg(h.dir.path(), {"work", "users", "data", "two"});
       },
       106, "@/VELTOR.CFG line 4 (the number of Hudson bases) is not a number: two"},
      {"the caller not in USER.LST",
       [](fixtures::DoorHarness& h) { h.kit.state.caller_name = "Nobody \x1b[1mHere"; }, 0,
       "Nobody <1B>[1mHere not found in users\\User.Lst (by handle or full name)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::DoorHarness h;
    h.StartCaller();
    fixtures::WriteVeltorCfg(h.dir.path(), {"work", "users", "data"});
    data::UserRecord john;
    john.Handle = "Johnny";
    john.FullName = "John Doe";
    fixtures::WriteUserLst(h.dir.Path("users"), std::vector<data::UserRecord>{john});
    c.lay(h);
    // Answers the prompt that holds the message on the screen before the program ends.
    h.line.Keys(" ");
    fixtures::DoorOutcome out = h.Run([&] { door::main_menu(h.v); });
    EXPECT_EQ(out.code, c.code);
    std::string expected = c.logged;
    // The start directory differs from run to run, so it is put in here. The last case has no "@",
    // hence the test for npos.
    const size_t at = expected.find('@');
    if (at != std::string::npos) expected.replace(at, 1, h.dir.path());
    // The blanks before and the line end after pin the whole message, so extra text behind it
    // would fail. In the last case the escape byte of the caller's name must appear as <1B>, not
    // raw.
    EXPECT_NE(h.Log().find("   " + expected + "\r\n"), std::string::npos) << h.Log();
  }
}

TEST_F(MainMenuTest, AnEditedConfigurationCountsAtTheNextCommand) {
  h_.line.Keys("q");
  h_.Run([&] { door::main_menu(h_.v); });
  // The file says "data" without a slash; the backslash is added while reading.
  EXPECT_EQ(h_.v.setup.config.area_dir, "data\\");
  EXPECT_EQ(h_.v.setup.hudson_base_count, 0);
  // Changed between two runs on the same session, so values kept from the first read would show.
  // "other/" already ends in a slash and must stay as it is.
  fixtures::WriteVeltorCfg(h_.dir.path(), {"work", "users", "other/", "3"});
  h_.line.Keys("q");
  h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.setup.config.area_dir, "other/");
  // The count is taken as written, although no base directories follow it in the file.
  EXPECT_EQ(h_.v.setup.hudson_base_count, 3);
}

TEST_F(MainMenuTest, EachScanCommandEndsWithItsClosingTextAndLogLine) {
  struct Case {
    const char* keys;
    const char* shown;        // during the command
    const char* closing;      // the closing text
    bool closing_on_cleared;  // the closing text starts a cleared screen
    const char* logged;
  };
  const Case cases[] = {
      {"a", "Searching for new messages to John Doe\n", "Quick New Message Scan now completed.\n",
       true, "Did Quick New Msg Scan"},
      {"d", "Searching for new messages to John Doe\n",
       "Detailed New Message Scan now completed.\n", false, "Did Detailed New Msg Scan"},
      {"njohn smith\r", "Search for messages to who? JOHN SMITH\n",
       "Scanning for a specific name completed.\n", true, "Did Name Msg Scan for : John Smith"},
      {"shello there\r",
       "Search for what word(s)? <Up to 72 characters allowed> : \nHELLO THERE\n"
       "Searching message subjects for Hello There\n",
       "Scanning for a specific subject completed.\n", true, "Did Subj Msg Scan for : Hello There"},
  };
  // The lowest level that SysopLevel accepts; below it the N and S cases could not be chosen.
  h_.kit.state.security_level = 201;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The session is shared by the cases, so the text typed for N must not be able to satisfy the
    // check for S.
    h_.v.scan.search_text.clear();
    h_.line.Keys(c.keys).Keys(" ").Keys(" ").Keys(" ");
    fixtures::DoorOutcome out = h_.Run([&] { door::main_menu(h_.v); });
    // A finished command returns to its caller; it does not end the program.
    EXPECT_FALSE(out.ended);
    EXPECT_NE(out.text.find(c.shown), std::string::npos) << out.text;
    // Finds the last screen clear in the raw output, before the escapes are stripped, to learn
    // which text began the final screen.
    const size_t last_clear = out.received.rfind("\x1b[2J");
    ASSERT_NE(last_clear, std::string::npos);
    const std::string after_clear = fixtures::StripEscapes(out.received.substr(last_clear));
    // rfind with position 0 tests whether the text starts with the closing line. That must hold
    // for A, N and S and must fail for D, whose closing line comes after the scan's own output on
    // the same screen.
    EXPECT_EQ(after_clear.rfind(c.closing, 0) == 0, c.closing_on_cleared) << after_clear;
    EXPECT_NE(out.text.find(c.closing), std::string::npos) << out.text;
    // The log grows from case to case, which works because each case looks for a different line.
    EXPECT_NE(h_.dir.Read("vltr1.log").find(c.logged), std::string::npos);
  }
}

}  // namespace
