/*
 * Checks the fault-injecting file system by running real file work through it over a Linux file
 * system in a temporary directory. Each test sets rules that make a chosen kind of step fail,
 * drives the steps through a DosFile or directly on the file system, and compares the DOS codes
 * that come back. What reached the disk, the locks still held and the log of steps show whether a
 * call was passed on, cut short or refused. Rules stay in force across the calls of a test, so the
 * order in which they are set and used matters.
 */
#include "platform/fault_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fixtures/test_support.h"
#include "platform/dos_error.h"
#include "platform/linux_file_system.h"

namespace platform {
namespace {

using platform_test::ReadBytes;
using platform_test::TempDir;
using platform_test::WriteBytes;

// The members are built in declaration order and each needs the one before it: the directory, the
// disk backend rooted there, then the fault layer that refers to the backend.
class FaultFileSystemTest : public ::testing::Test {
 protected:
  std::string Dos(const std::string& name) { return dir_.path() + "\\" + name; }
  TempDir dir_;
  LinuxFileSystem disk_{dir_.path()};
  FaultFileSystem fs_{disk_};
};

TEST_F(FaultFileSystemTest, ForwardsUntilARuleMatchesThenFailsAsTold) {
  // Counting covers matching writes only: the first passes, the second fails, the third passes
  // again. The rule says .MSG and the file is 2.msg, so letter case does not matter.
  fs_.Fail(FsOp::kWrite, kDosDiskFull).Matching(".MSG").After(1).Times(1);
  DosFile msg, other;
  ASSERT_EQ(msg.Create(fs_, Dos("2.msg")), 0);
  ASSERT_EQ(other.Create(fs_, Dos("lastread")), 0);
  EXPECT_EQ(other.Write("x", 1), 0);  // another name: never failed
  EXPECT_EQ(msg.Write("one", 3), 0);  // the call that still succeeds
  EXPECT_EQ(msg.Write("two", 3), kDosDiskFull);
  EXPECT_EQ(msg.Write("six", 3), 0);  // the one failure is spent
  msg.Close();
  other.Close();
  // The refused write left the position at 3, so "six" landed right behind "one".
  EXPECT_EQ(ReadBytes(dir_ / "2.msg"), "onesix");
  EXPECT_EQ(fs_.failures(), 1);
}

TEST_F(FaultFileSystemTest, ErrnoCodesPartialWritesAndEveryKindOfStep) {
  fs_.FailErrno(FsOp::kOpen, EACCES).Matching("USER.LST");
  // Two of the six bytes are let through before the write reports a full disk.
  fs_.Fail(FsOp::kWrite, kDosDiskFull).Partial(2);
  fs_.Fail(FsOp::kLock, kDosLockViolation).Times(2);
  WriteBytes(dir_ / "user.lst", "u");
  DosFile f;
  EXPECT_EQ(f.Open(fs_, Dos("USER.LST"), Access::kReadOnly), kDosAccessDenied);
  ASSERT_EQ(f.Create(fs_, Dos("msginfo.bbs")), 0);
  EXPECT_EQ(f.Write("abcdef", 6), kDosDiskFull);
  EXPECT_EQ(f.LockRegion(406, 2), kDosLockViolation);
  EXPECT_EQ(f.LockRegion(406, 2), kDosLockViolation);
  EXPECT_EQ(f.LockRegion(406, 2), 0);  // held past two refusals
  EXPECT_EQ(fs_.HeldLocks(), std::vector<std::string>{Dos("msginfo.bbs") + " 406+2"});
  EXPECT_EQ(f.UnlockRegion(406, 2), 0);
  EXPECT_TRUE(fs_.HeldLocks().empty());
  f.Close();
  EXPECT_EQ(ReadBytes(dir_ / "msginfo.bbs"), "ab");  // what reached the disk
}

TEST_F(FaultFileSystemTest, RecordsWhatItSaw) {
  fs_.Fail(FsOp::kCommit, kDosDiskFull);
  DosFile f;
  ASSERT_EQ(f.Create(fs_, Dos("a.txt")), 0);
  f.Write("xy", 2);
  // The code is not checked here; the log below shows it as 39.
  f.Commit();
  EXPECT_EQ(f.Truncate(1), 0);
  // Set only now, so the truncate to 1 above passes and the one to 0 is refused.
  fs_.Fail(FsOp::kTruncate, kDosAccessDenied);
  EXPECT_EQ(f.Truncate(0), kDosAccessDenied);
  f.Close();
  EXPECT_EQ(fs_.DeleteFile(Dos("none.txt")), kDosFileNotFound);
  // Questions that change nothing are recorded too.
  EXPECT_TRUE(fs_.FileExists(Dos("a.txt")));
  // The caller sees only -1, while the log keeps the DOS code 2.
  EXPECT_EQ(fs_.EntrySize(Dos("none.txt")), -1);
  ASSERT_EQ(f.Open(fs_, Dos("a.txt"), Access::kReadOnly), 0);
  EXPECT_EQ(f.Seek(1), 0);
  f.Close();
  EXPECT_EQ(fs_.WatchDirectory(Dos("none\\")), nullptr);
  // An entry is the step, its name and any argument; "-> code" follows only when the step failed.
  const std::vector<std::string> want = {"create " + Dos("a.txt"),
                                         "write " + Dos("a.txt") + " 2",
                                         "commit " + Dos("a.txt") + " -> 39",
                                         "truncate " + Dos("a.txt") + " 1",
                                         "truncate " + Dos("a.txt") + " 0 -> 5",
                                         "close " + Dos("a.txt"),
                                         "delete " + Dos("none.txt") + " -> 2",
                                         "exists " + Dos("a.txt"),
                                         "size " + Dos("none.txt") + " -> 2",
                                         "open " + Dos("a.txt") + " ro",
                                         "seek " + Dos("a.txt") + " 1",
                                         "close " + Dos("a.txt"),
                                         "watch " + Dos("none\\") + " -> 3"};
  EXPECT_EQ(fs_.log(), want);
  EXPECT_GT(fs_.FreeSpace(""), 0);
  // Free space has no code to return, so a failure shows as 0 bytes.
  fs_.Fail(FsOp::kFreeSpace, kDosDiskFull);
  EXPECT_EQ(fs_.FreeSpace(""), 0);
}

TEST_F(FaultFileSystemTest, NamingStepsAreRecordedAndFailedAsTheirKind) {
  WriteBytes(dir_ / "a.tmp", "a");
  fs_.Fail(FsOp::kLink, kDosInvalidFunction).Times(1);
  EXPECT_EQ(fs_.LinkNew(Dos("a.tmp"), Dos("2.msg")), kDosInvalidFunction);
  EXPECT_EQ(fs_.LinkNew(Dos("a.tmp"), Dos("2.msg")), 0);
  // The rule matches the name being renamed, not the new one.
  fs_.Fail(FsOp::kRename, kDosDiskFull).Matching("a.tmp").Times(1);
  EXPECT_EQ(fs_.RenameNew(Dos("a.tmp"), Dos("3.msg")), kDosDiskFull);
  EXPECT_EQ(fs_.RenameNew(Dos("a.tmp"), Dos("3.msg")), 0);
  WriteBytes(dir_ / "b.tmp", "b");
  EXPECT_EQ(fs_.ReplaceFile(Dos("b.tmp"), Dos("2.msg")), 0);
  const std::vector<std::string> want = {
      "link " + Dos("a.tmp") + " " + Dos("2.msg") + " -> 1",
      "link " + Dos("a.tmp") + " " + Dos("2.msg"),
      "rename " + Dos("a.tmp") + " " + Dos("3.msg") + " new -> 39",
      "rename " + Dos("a.tmp") + " " + Dos("3.msg") + " new",
      "rename " + Dos("b.tmp") + " " + Dos("2.msg") + " replace",
  };
  EXPECT_EQ(fs_.log(), want);
  EXPECT_EQ(ReadBytes(dir_ / "2.msg"), "b");
  // Linking made 2.msg a second name of the file that a.tmp, later 3.msg, names. Replacing 2.msg
  // swaps that one entry, so the old content lives on here.
  EXPECT_EQ(ReadBytes(dir_ / "3.msg"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.tmp"));
}

}  // namespace
}  // namespace platform
