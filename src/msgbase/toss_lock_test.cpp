// The toss lock held for one write: the option's text, the wait for a tosser
// (told once, retried on the fake clock, given up after a minute) and what
// the log is told when the lock cannot be had.
#include "msgbase/toss_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/bbs_dir.h"
#include "fixtures/test_support.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/linux_file_system.h"

namespace msgbase {
namespace {

using platform::SharedLockKind;
using platform_test::TosserCouldLock;
using platform_test::TosserLock;

TEST(TossLockTest, OptionTexts) {
  struct Case {
    const char* text;
    bool ok;
    const char* path;
    SharedLockKind kind;
  } cases[] = {
      {"/var/lock/toss.lock", true, "/var/lock/toss.lock", SharedLockKind::kWholeFile},
      {"fcntl:/bbs/hpt.lock", true, "/bbs/hpt.lock", SharedLockKind::kFirstByte},
      {"toss.lock", true, "toss.lock", SharedLockKind::kWholeFile},
      // Only the prefix names the kind: a file called so is taken as it is.
      {"FCNTL:x", true, "FCNTL:x", SharedLockKind::kWholeFile},
      {"fcntl:", false, "", SharedLockKind::kWholeFile},
      {"", false, "", SharedLockKind::kWholeFile},
  };
  for (const auto& c : cases) {
    TossLockOption option;
    EXPECT_EQ(ParseTossLock(c.text, &option), c.ok) << c.text;
    EXPECT_EQ(option.path, c.path) << c.text;
    EXPECT_EQ(option.kind, c.kind) << c.text;
    if (c.ok) {
      EXPECT_EQ(TossLockText(option), c.text);
    }
  }
}

// The door's side as a test sees it: how often the caller was told, the
// pauses on the fake clock, and a tosser let go at a chosen moment.
class RecordingWaiter : public LockWaiter {
 public:
  explicit RecordingWaiter(platform::FakeClock& clock) : clock_(clock) {}
  void Waiting() override { ++told; }
  void Pause(int ms) override {
    clock_.Advance(ms);
    if (tosser != nullptr && clock_.MonotonicMs() >= release_at) {
      tosser->Release();
      tosser = nullptr;
    }
  }
  void Note(std::string_view text) override { notes.emplace_back(text); }

  int told = 0;
  std::vector<std::string> notes;
  TosserLock* tosser = nullptr;
  int64_t release_at = 0;

 private:
  platform::FakeClock& clock_;
};

class TossLockHoldTest : public ::testing::Test {
 protected:
  fixtures::BbsDir dir_;
  platform::FakeClock clock_;
  platform::LinuxFileSystem fs_{dir_.path(), clock_};
  RecordingWaiter waiter_{clock_};
};

TEST_F(TossLockHoldTest, WithoutTheOptionNothingIsLockedOrMade) {
  TossLockHold hold;
  std::string why;
  EXPECT_EQ(hold.Take(fs_, nullptr, &waiter_, &why), 0);
  const TossLockOption unset;
  EXPECT_EQ(hold.Take(fs_, &unset, &waiter_, &why), 0);
  EXPECT_FALSE(hold.held());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_EQ(clock_.MonotonicMs(), 0);
}

// A tosser's exclusive lock (flock(1), or hpt's classic write lock on byte
// 0) keeps the write waiting, the caller told once; let go within the
// minute, the write goes on; held a minute, the write is given up.
TEST_F(TossLockHoldTest, WaitsForTheTosserAMinuteAtMost) {
  const struct {
    const char* prefix;
    TosserLock::Kind tosser;
  } cases[] = {{"", TosserLock::Kind::kFlock}, {"fcntl:", TosserLock::Kind::kByteZero}};
  for (const auto& c : cases) {
    TossLockOption option;
    ASSERT_TRUE(ParseTossLock(c.prefix + dir_.path() + "/toss.lock", &option));
    SCOPED_TRACE(TossLockText(option));
    waiter_.told = 0;
    const int64_t start = clock_.MonotonicMs();
    {
      TosserLock tosser;
      ASSERT_TRUE(tosser.Start(option.path, c.tosser));
      waiter_.tosser = &tosser;
      waiter_.release_at = start + 5000;
      TossLockHold hold;
      std::string why;
      ASSERT_EQ(hold.Take(fs_, &option, &waiter_, &why), 0) << why;
      EXPECT_TRUE(hold.held());
      EXPECT_EQ(waiter_.told, 1);
      EXPECT_GE(clock_.MonotonicMs() - start, 5000);
      EXPECT_LT(clock_.MonotonicMs() - start, 5000 + kTossRetryMs);
      // Held now: the next toss waits for the door.
      EXPECT_FALSE(TosserCouldLock(option.path, c.tosser));
      hold.Release();
      EXPECT_TRUE(TosserCouldLock(option.path, c.tosser));
    }

    TosserLock tosser;
    ASSERT_TRUE(tosser.Start(option.path, c.tosser));
    waiter_.told = 0;
    const int64_t second = clock_.MonotonicMs();
    TossLockHold hold;
    std::string why;
    EXPECT_EQ(hold.Take(fs_, &option, &waiter_, &why), platform::kDosLockViolation);
    EXPECT_FALSE(hold.held());
    EXPECT_EQ(waiter_.told, 1);
    EXPECT_GE(clock_.MonotonicMs() - second, kTossWaitMs);
    EXPECT_LE(clock_.MonotonicMs() - second, kTossWaitMs + kTossRetryMs);
    EXPECT_EQ(why, "The toss lock " + TossLockText(option) +
                       " was held by another program (the tosser) for 60 seconds: if no toss "
                       "runs that long, look for a tosser that hangs while it holds the lock");
  }
}

// A lock that cannot be had at all fails at once, naming the fix.
TEST_F(TossLockHoldTest, ALockFileThatCannotBeUsedIsNamedWithItsFix) {
  dir_.Write("target", "keep");
  ASSERT_EQ(symlink((dir_.path() + "/target").c_str(), (dir_.path() + "/link.lock").c_str()), 0);
  const struct {
    std::string path;
    uint16_t code;
    std::string says;
  } cases[] = {
      {dir_.path() + "/link.lock", platform::kDosAccessDenied, " is a symbolic link"},
      {dir_.path() + "/none/toss.lock", platform::kDosPathNotFound, "folder that is not there"},
  };
  for (const auto& c : cases) {
    TossLockOption option{c.path};
    TossLockHold hold;
    std::string why;
    EXPECT_EQ(hold.Take(fs_, &option, &waiter_, &why), c.code);
    EXPECT_NE(why.find("The toss lock " + c.path), std::string::npos) << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(waiter_.told, 0);
  }
  EXPECT_EQ(dir_.Read("target"), "keep");
  EXPECT_EQ(clock_.MonotonicMs(), 0);
}

}  // namespace
}  // namespace msgbase
