// The main menu in-process: the scan announcement and the configuration read
// before every command.
#include "door/main_menu.h"

#include <gtest/gtest.h>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"

namespace {

// Puts the caller's user record and the configuration in the harness's folder before each test, so
// main_menu can find the caller on its first call.
class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
    // The order of the entries counts: the second names the folder the user list is written to
    // below, and the third becomes area_dir.
    fixtures::WriteVeltorCfg(h_.dir.path(), {"work", "users", "data"});
    data::UserRecord john;
    john.Handle = "JOHN DOE";  // equal to the full name apart from case
    john.FullName = "John Doe";
    fixtures::WriteUserLst(h_.dir.Path("users"), std::vector<data::UserRecord>{john});
    h_.dir.MakeDir("data");
    h_.dir.MakeDir("work");
  }
  fixtures::DoorHarness h_;
};

TEST_F(MainMenuTest, TheQuickScanAnnouncesTheNamesItLooksFor) {
  h_.v.other_name = "Jd";
  // The blanks answer key waits after the command key; a wait with nothing scripted would run into
  // the idle limit.
  h_.line.Keys("a").Keys(" ").Keys(" ").Keys(" ");
  fixtures::DoorOutcome out = h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.command_key, 'A');
  EXPECT_NE(out.text.find("Searching for new messages to John Doe\n"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("Veltor will also be checking messages to Jd\n"), std::string::npos);
  EXPECT_NE(out.text.find("Quick New Message Scan now completed."), std::string::npos);
  EXPECT_NE(h_.dir.Read("vltr1.log").find("Did Quick New Msg Scan"), std::string::npos);
}

TEST_F(MainMenuTest, AnEditedConfigurationCountsAtTheNextCommand) {
  h_.line.Keys("q");
  h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.config.area_dir, "data\\");
  EXPECT_EQ(h_.v.hudson_base_count, 0);
  // h_.v is kept between the two runs, so the new values can only come from reading the file
  // again. "data" gained a backslash above, while "other/" already ends in a separator and stays
  // as it is; the fourth entry sets the count, which was 0 without it.
  fixtures::WriteVeltorCfg(h_.dir.path(), {"work", "users", "other/", "3"});
  h_.line.Keys("q");
  h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.config.area_dir, "other/");
  EXPECT_EQ(h_.v.hudson_base_count, 3);
}

TEST_F(MainMenuTest, EachScanCommandEndsWithItsClosingTextAndLogLine) {
  struct Case {
    const char* keys;
    const char* shown;        // during the command
    const char* closing;      // the closing text
    bool closing_on_cleared;  // the closing text starts a cleared screen
    const char* logged;
  };
  // In the last two cases the first key picks the command and the rest, up to the Enter, answers
  // its question.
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
  h_.kit.state.security_level = 201;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // h_.v lives through all the cases, so the name typed for one search would otherwise still be
    // there for the next.
    h_.v.search_text.clear();
    h_.line.Keys(c.keys).Keys(" ").Keys(" ").Keys(" ");
    fixtures::DoorOutcome out = h_.Run([&] { door::main_menu(h_.v); });
    EXPECT_FALSE(out.ended);
    EXPECT_NE(out.text.find(c.shown), std::string::npos) << out.text;
    const size_t last_clear = out.received.rfind("\x1b[2J");
    ASSERT_NE(last_clear, std::string::npos);
    const std::string after_clear = fixtures::StripEscapes(out.received.substr(last_clear));
    // rfind from position 0 matches only at the very start, so this tells whether the closing text
    // directly follows the last clear.
    EXPECT_EQ(after_clear.rfind(c.closing, 0) == 0, c.closing_on_cleared) << after_clear;
    EXPECT_NE(out.text.find(c.closing), std::string::npos) << out.text;
    EXPECT_NE(h_.dir.Read("vltr1.log").find(c.logged), std::string::npos);
  }
}

}  // namespace
