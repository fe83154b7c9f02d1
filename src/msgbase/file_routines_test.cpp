/*
 * Exercises the file steps on real files in a temporary directory, reached through a file system
 * that can be told to fail chosen operations. Results are checked twice, by the returned codes and
 * by reading the bytes straight from disk. The lock tests let another process hold a range and
 * measure the waiting on a fake clock, so the long retry runs take no real time.
 */
#include "msgbase/file_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "fixtures/test_support.h"
#include "platform/dos_error.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace msgbase {
namespace {

namespace fs = std::filesystem;
using platform_test::LockHolder;
using platform_test::ReadBytes;
using platform_test::TempDir;
using platform_test::WriteBytes;

// The order of the members matters: disk_ is built from dir_ and clock_, and fs_ wraps disk_, so
// each must be declared after what it uses.
class FileRoutinesTest : public ::testing::Test {
 protected:
  // Gives a name with a backslash, as callers pass it. The file system finds or creates it in
  // lower case, which is why the disk checks use lower-case names.
  std::string Dos(const std::string& name) { return dir_.path() + "\\" + name; }
  TempDir dir_;
  platform::FakeClock clock_;
  platform::LinuxFileSystem disk_{dir_.path(), clock_};
  platform::FaultFileSystem fs_{disk_};
};

TEST_F(FileRoutinesTest, ExtendFileCreatesAMissingFileWithZeros) {
  // 20000 takes two blocks of 8000 and a rest of 4000, so both the loop and the last write are
  // covered.
  ASSERT_EQ(ExtendFile(fs_, Dos("MSGTXT.BBS"), 20000), 0);
  std::string bytes = ReadBytes(dir_ / "msgtxt.bbs");
  EXPECT_EQ(bytes, std::string(20000, '\0'));
  EXPECT_EQ(FileSizeOf(fs_, Dos("msgtxt.bbs")), 20000);
}

TEST_F(FileRoutinesTest, ExtendFileKeepsWhatIsThereAndNeverShortens) {
  WriteBytes(dir_ / "a.bin", "abc");
  ASSERT_EQ(ExtendFile(fs_, Dos("A.BIN"), 8003), 0);  // exactly one block short
  EXPECT_EQ(ReadBytes(dir_ / "a.bin"), "abc" + std::string(8000, '\0'));
  ASSERT_EQ(ExtendFile(fs_, Dos("A.BIN"), 10), 0);
  EXPECT_EQ(ReadBytes(dir_ / "a.bin").size(), 8003u);
  // A negative size must behave like any size below the present length and leave the file alone.
  ASSERT_EQ(ExtendFile(fs_, Dos("A.BIN"), -5), 0);
  EXPECT_EQ(ReadBytes(dir_ / "a.bin").size(), 8003u);
  // Code 3 is the DOS path not found: the file can be created when missing, but its directory is
  // not.
  EXPECT_EQ(ExtendFile(fs_, Dos("NODIR\\A.BIN"), 10), 3);
}

TEST_F(FileRoutinesTest, WholeFileReadsAndWrites) {
  char buf[8] = {};
  EXPECT_EQ(ReadFileAt(fs_, Dos("MISSING.BBS"), buf, sizeof buf, 0), kMissingFile);
  EXPECT_FALSE(fs::exists(dir_ / "missing.bbs"));
  EXPECT_EQ(FileSizeOf(fs_, Dos("MISSING.BBS")), -1);

  ASSERT_EQ(WriteFileAt(fs_, Dos("LastRead.Bbs"), "\x01\x02", 2, 4), 0);
  EXPECT_TRUE(fs::exists(dir_ / "lastread.bbs"));
  // The length is given because the text begins with NUL bytes; without it the string would be
  // empty. The four zeros are the gap before offset 4 in a new file.
  EXPECT_EQ(ReadBytes(dir_ / "lastread.bbs"), std::string("\0\0\0\0\x01\x02", 6));
  ASSERT_EQ(WriteFileAt(fs_, Dos("LASTREAD.BBS"), "zz", 2, 0), 0);
  EXPECT_EQ(ReadBytes(dir_ / "lastread.bbs"), std::string("zz\0\0\x01\x02", 6));

  ASSERT_EQ(ReadFileAt(fs_, Dos("lastread.bbs"), buf, 2, 4), 0);
  EXPECT_EQ(std::memcmp(buf, "\x01\x02", 2), 0);
  ASSERT_EQ(ReadFileStart(fs_, Dos("lastread.bbs"), buf, 2), 0);
  EXPECT_EQ(std::memcmp(buf, "zz", 2), 0);
  // Reading past the end is a short read, not a failure.
  EXPECT_EQ(ReadFileAt(fs_, Dos("lastread.bbs"), buf, sizeof buf, 100), 0);
  // The negative offset is refused by SeekRecord before anything is read.
  EXPECT_NE(ReadFileAt(fs_, Dos("lastread.bbs"), buf, 1, -1), 0);
  EXPECT_EQ(WriteFileAt(fs_, Dos("NODIR\\X"), "a", 1, 0), 3);
}

TEST_F(FileRoutinesTest, FileVariableSteps) {
  WriteBytes(dir_ / "recs.dat", "AAAABBBBCC");
  FileVar f(fs_);
  // Binding a name succeeds even with no such file; the open is what fails, with code 2.
  ASSERT_TRUE(AssignChecked(f, Dos("NOPE.DAT")));
  EXPECT_FALSE(ResetRetry(f, 4));
  EXPECT_EQ(LastFileError(f), 2);
  // A sharing refusal (5) is tried again, 150 attempts in all; one that
  // lasts through every attempt is reported with its code.
  fs_.Fail(platform::FsOp::kOpen, platform::kDosAccessDenied).Matching("RECS.DAT").Times(149);
  ASSERT_TRUE(AssignChecked(f, Dos("RECS.DAT")));
  EXPECT_TRUE(ResetRetry(f, 4));
  CloseFile(f);
  // With no Times, this fault lasts until ClearFaults, so every attempt of the open is refused.
  fs_.Fail(platform::FsOp::kOpen, platform::kDosAccessDenied).Matching("RECS.DAT");
  EXPECT_FALSE(ResetRetry(f, 1));
  EXPECT_EQ(LastFileError(f), 5);
  EXPECT_FALSE(f.file.is_open());
  // 149 refusals before the successful open and 150 in the failed one, 299 together. This proves
  // the number of attempts, which the return values alone do not.
  EXPECT_EQ(fs_.failures(), 149 + kRetryCount);
  fs_.ClearFaults();

  ASSERT_TRUE(AssignChecked(f, Dos("RECS.DAT")));
  EXPECT_EQ(LastFileError(f), 0);
  ASSERT_TRUE(ResetRetry(f, 4));
  char buf[16] = {};
  size_t got = 0;
  ASSERT_TRUE(ReadBlockRetry(f, buf, 4, &got));
  EXPECT_EQ(got, 2u);  // two whole records; the last two bytes are no record
  ASSERT_TRUE(SeekRecord(f, 1));
  ASSERT_TRUE(ReadBlockRetry(f, buf, 1, &got));
  EXPECT_EQ(std::string(buf, 4), "BBBB");
  EXPECT_FALSE(SeekRecord(f, -1));
  EXPECT_FALSE(WriteBlockRetry(f, "XXXX", 1));  // opened read-only
  EXPECT_NE(LastFileError(f), 0);
  // Without a count, fewer records than asked is a read past the end.
  ASSERT_TRUE(SeekRecord(f, 2));
  EXPECT_FALSE(ReadBlockRetry(f, buf, 1, nullptr));
  EXPECT_EQ(LastFileError(f), 100);
  CloseFile(f);
  EXPECT_FALSE(f.file.is_open());
  // A count is passed here, so the failure comes from the closed file (code 6) and not from the
  // short read rule above.
  EXPECT_FALSE(ReadBlockRetry(f, buf, 1, &got));
  EXPECT_EQ(LastFileError(f), 6);

  // A change of access takes effect at the next open. The name is still bound after CloseFile, so
  // no new AssignChecked is needed.
  f.access = platform::Access::kReadWrite;
  ASSERT_TRUE(ResetRetry(f, 4));
  ASSERT_TRUE(SeekRecord(f, 1));
  ASSERT_TRUE(WriteBlockRetry(f, "XXXX", 1));
  // Commits before the bytes are read back, since the file is still open in f at that point.
  CommitFile(f);
  EXPECT_EQ(ReadBytes(dir_ / "recs.dat"), "AAAAXXXXCC");
  CloseFile(f);

  FileVar g(fs_);
  AssignChecked(g, Dos("New.Dat"));
  ASSERT_TRUE(RewriteChecked(g, 2));
  ASSERT_TRUE(WriteBlockRetry(g, "abcd", 2));
  CloseFile(g);
  EXPECT_EQ(ReadBytes(dir_ / "new.dat"), "abcd");
}

// A clock that tells the lock holder to let go at the n-th pause.
class ReleasingClock : public platform::FakeClock {
 public:
  // The holder is not owned and must outlive the clock.
  ReleasingClock(LockHolder* holder, int release_at) : holder_(holder), release_at_(release_at) {}
  void SleepMs(int ms) override {
    FakeClock::SleepMs(ms);
    // Compares for equality after counting, so Release is called once, during the chosen pause and
    // before the next lock attempt.
    if (++pauses == release_at_) holder_->Release();
  }
  int pauses = 0;

 private:
  LockHolder* holder_;
  int release_at_;
};

class LockRetryTest : public FileRoutinesTest {
 protected:
  // The file variable opens MSGINFO.BBS on a file system whose clock is the one
  // given, so the pauses between attempts are counted there.
  void Open(platform::Clock& clock) {
    WriteBytes(dir_ / "msginfo.bbs", std::string(406, '\0'));
    on_clock_ = std::make_unique<platform::LinuxFileSystem>(dir_.path(), clock);
    f_ = std::make_unique<FileVar>(*on_clock_);
    f_->access = platform::Access::kReadWrite;
    AssignChecked(*f_, Dos("MSGINFO.BBS"));
    ASSERT_TRUE(ResetRetry(*f_, 1));
  }
  void TearDown() override {
    // The pointer is still null if a test ends before Open has made the file variable.
    if (f_) CloseFile(*f_);
  }
  // Declared before f_ so that it is destroyed after it: the file variable keeps a plain pointer
  // to this file system.
  std::unique_ptr<platform::LinuxFileSystem> on_clock_;
  std::unique_ptr<FileVar> f_;
};

TEST_F(LockRetryTest, RetriesWhileAnotherProcessHoldsTheRange) {
  LockHolder holder;
  ReleasingClock clock(&holder, 3);
  Open(clock);
  // Started after Open, which creates the file and opens it, so the range is taken by the other
  // process while f_ already has the file open.
  ASSERT_TRUE(holder.Start(Dos("MSGINFO.BBS"), 0, 406));
  // A single attempt first shows that the range really is held, and it adds no pause to the count.
  EXPECT_EQ(LockRegion(*f_, 0, 406), 33);
  // Attempts one to three are refused, the third pause releases the holder, and the fourth attempt
  // succeeds: three pauses, 300 ms on the clock.
  EXPECT_EQ(LockRangeRetry(*f_, 0, 406), 0);
  EXPECT_EQ(clock.pauses, 3);
  EXPECT_EQ(clock.MonotonicMs(), 3 * kRetryPauseMs);
  EXPECT_EQ(UnlockRegion(*f_, 0, 406), 0);
}

TEST_F(LockRetryTest, GivesUpAfterItsAttempts) {
  LockHolder holder;
  platform::FakeClock clock;
  Open(clock);
  ASSERT_TRUE(holder.Start(Dos("MSGINFO.BBS"), 0, 406));
  // The holder is never told to let go, so the code of the last attempt comes back.
  EXPECT_EQ(LockRangeRetry(*f_, 0, 406), 33);
  // 150 attempts, a pause between each two.
  EXPECT_EQ(clock.MonotonicMs(), (kRetryCount - 1) * kRetryPauseMs);
}

TEST_F(LockRetryTest, FreeRangeLocksAtOnceAndOtherFailuresAreNotRetried) {
  platform::FakeClock clock;
  Open(clock);
  EXPECT_EQ(LockRangeRetry(*f_, 0, 406), 0);
  EXPECT_EQ(clock.MonotonicMs(), 0);
  CloseFile(*f_);
  // Code 6, an invalid handle, is not a lock violation, so the first attempt returns it and the
  // clock stays at 0.
  EXPECT_EQ(LockRangeRetry(*f_, 0, 406), 6);  // not open
  EXPECT_EQ(clock.MonotonicMs(), 0);
}

}  // namespace
}  // namespace msgbase
