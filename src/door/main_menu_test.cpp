// The main menu in-process: the scan announcement and the configuration read
// before every command.
#include "door/main_menu.h"

#include <gtest/gtest.h>

#include "fixtures/door_harness.h"
#include "fixtures/host_files.h"

namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.StartCaller();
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
  fixtures::WriteVeltorCfg(h_.dir.path(), {"work", "users", "other/", "3"});
  h_.line.Keys("q");
  h_.Run([&] { door::main_menu(h_.v); });
  EXPECT_EQ(h_.v.config.area_dir, "other/");
  EXPECT_EQ(h_.v.hudson_base_count, 3);
}

}  // namespace
