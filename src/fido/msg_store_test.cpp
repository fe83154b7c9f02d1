#include "fido/msg_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fido/fido_message_base.h"
#include "fixtures/bbs_dir.h"
#include "fixtures/fido_files.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace fido {
namespace {

using platform::FsOp;

class MsgStoreTest : public ::testing::Test {
 protected:
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  StoredMsg Store(const std::string& text, int32_t first) {
    return StoreNewMsgFile(fs_, dir_ + "\\", reinterpret_cast<const uint8_t*>(text.data()),
                           text.size(), first);
  }
  // Sets a file's last change `seconds` before the clock's now.
  void Age(const std::string& name, int64_t seconds) {
    const timespec when{static_cast<time_t>(clock_.EpochSeconds() - seconds), 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  std::string Temp() const { return "veltor-" + std::to_string(getpid()) + ".tmp"; }

  fixtures::BbsDir tmp_;
  const std::string dir_ = tmp_.path();
  platform::FakeClock clock_;
  platform::LinuxFileSystem disk_{dir_, clock_};
  platform::FaultFileSystem fs_{disk_};
};

// The file is written, committed and closed under its temporary name before
// a number names it; the temporary name goes last.
TEST_F(MsgStoreTest, WrittenWholeUnderATemporaryNameThenLinkedToItsNumber) {
  const std::string bytes = std::string(190, 'h') + "text\r" + std::string(1, '\0');
  const StoredMsg s = Store(bytes, 7);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.number, 7);
  EXPECT_EQ(s.note, "");
  EXPECT_EQ(tmp_.Read("7.msg"), bytes);
  EXPECT_EQ(Names(), std::set<std::string>{"7.msg"});
  const std::string temp = dir_ + "\\" + Temp();
  const std::vector<std::string> want = {
      "create-new " + temp,
      "position " + temp,
      "write " + temp + " " + std::to_string(bytes.size()),
      "commit " + temp,
      "close " + temp,
      "link " + temp + " " + dir_ + "\\7.Msg",
      "delete " + temp,
  };
  EXPECT_EQ(fs_.log(), want);
  EXPECT_FALSE(IsTempFileName("7.msg"));
  EXPECT_TRUE(IsTempFileName("VELTOR-12-3.TMP"));
}

// A number held by anything (a message, a symbolic link to another file, a
// dangling link) is passed over and what holds it is left as it was; so is
// a link planted at the temporary name.
TEST_F(MsgStoreTest, ATakenNumberOrTemporaryNameIsPassedOverNeverWrittenThrough) {
  tmp_.Write("7.msg", "seven");
  tmp_.Write("outside.txt", "keep");
  std::filesystem::create_symlink(tmp_.Path("outside.txt"), dir_ + "/8.MSG");
  std::filesystem::create_symlink(tmp_.Path("none"), dir_ + "/9.msg");
  std::filesystem::create_symlink(tmp_.Path("outside.txt"), dir_ + "/" + Temp());
  const StoredMsg s = Store("new", 7);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.number, 10);
  EXPECT_EQ(tmp_.Read("10.msg"), "new");
  EXPECT_EQ(tmp_.Read("7.msg"), "seven");
  EXPECT_EQ(tmp_.Read("outside.txt"), "keep");
  EXPECT_FALSE(std::filesystem::exists(tmp_.Path("none")));
  // The planted link stays (it is no file of this writer's to remove); the
  // writer's own temporary file of the next name is gone.
  EXPECT_EQ(Names(),
            (std::set<std::string>{"10.msg", "7.msg", "8.MSG", "9.msg", "outside.txt", Temp()}));
}

// A file system without hard links: the temporary file is renamed to its
// number by a rename that never replaces a file. One that cannot rename so
// either stores nothing and says why.
TEST_F(MsgStoreTest, WithoutHardLinksARenameThatNeverReplacesOrANamedFailure) {
  tmp_.Write("7.msg", "seven");
  fs_.Fail(FsOp::kLink, platform::kDosInvalidFunction);
  StoredMsg s = Store("moved", 7);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(s.number, 8);
  EXPECT_EQ(tmp_.Read("7.msg"), "seven");
  EXPECT_EQ(tmp_.Read("8.msg"), "moved");
  EXPECT_EQ(Names(), (std::set<std::string>{"7.msg", "8.msg"}));

  fs_.Fail(FsOp::kRename, platform::kDosInvalidFunction);
  s = Store("nowhere", 9);
  EXPECT_EQ(s.code, platform::kDosInvalidFunction);
  EXPECT_EQ(s.note, "Fido area " + dir_ +
                        "\\ is on a file system that makes no hard links and cannot rename "
                        "without replacing a file, so no message can be stored there whole: "
                        "move the area to a Linux file system (ext4, xfs, btrfs) and correct its "
                        "path in MBOARDS.DAT, then run ZARK");
  EXPECT_EQ(Names(), (std::set<std::string>{"7.msg", "8.msg"}));
}

// The next save into the area removes the writers' temporary files older
// than an hour, and nothing else.
TEST_F(MsgStoreTest, TheNextSaveRemovesLeftOverTemporaryFilesOlderThanAnHour) {
  fixtures::WriteMsgFile(dir_, 2, {"Ann", "Bob", "Hi"}, fixtures::MsgText({"first"}));
  tmp_.Write("veltor-1.tmp", "killed two hours ago");
  tmp_.Write("VELTOR-2-1.TMP", "killed an hour and a minute ago");
  tmp_.Write("veltor-3.tmp", "being written on another node");
  tmp_.Write("notes.tmp", "the sysop's");
  tmp_.MakeDir("veltor-4.tmp");
  Age("veltor-1.tmp", 2 * 3600);
  Age("VELTOR-2-1.TMP", 3660);
  Age("veltor-3.tmp", 600);
  Age("notes.tmp", 5 * 3600);
  Age("veltor-4.tmp", 5 * 3600);
  FidoMessageBase base(fs_);
  base.SetMsgPath(dir_);
  base.StartNewMessage();
  base.WriteLine("reply");
  ASSERT_EQ(base.WriteMsg(), 0);
  EXPECT_EQ(Names(),
            (std::set<std::string>{"2.msg", "3.msg", "notes.tmp", "veltor-3.tmp", "veltor-4.tmp"}));
  // A save into an area without them does not look for them.
  fs_.ClearLog();
  tmp_.Remove("veltor-3.tmp");
  tmp_.Remove("veltor-4.tmp");
  base.StartNewMessage();
  ASSERT_EQ(base.WriteMsg(), 0);
  for (const std::string& entry : fs_.log()) {
    EXPECT_EQ(entry.find("veltor-*"), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace fido
