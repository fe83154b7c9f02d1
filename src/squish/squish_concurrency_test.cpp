// Squish writers in separate processes: another tool's classic record lock
// on byte 0 of NAME.SQD makes a change wait and then go through, the lock is
// held only for the change itself, and eight writers at once with a reader
// meanwhile leave every message whole and the base sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/squish_folder.h"
#include "fixtures/test_support.h"
#include "squish/squish_message_base.h"

namespace squish {
namespace {

using fixtures::GetLong;
using fixtures::SquishMsg;
using Clock = std::chrono::steady_clock;

using platform_test::ClassicLockFree;
using platform_test::ClassicLockHolder;
using platform_test::ExitCode;
using platform_test::Spawn;

int64_t MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

void WriteOne(SquishMessageBase& base, const std::string& subject, const std::string& text) {
  base.SetMailType(1);
  base.StartNewMessage();
  base.SetFrom("Writer");
  base.SetTo("All");
  base.SetSubj(subject);
  base.SetDate("11-03-93");
  base.SetTime("14:05:06");
  base.SetLocal(true);
  base.WriteLine("\x01MSGID: 2:250/10 " + subject);
  base.WriteText(text);
}

class SquishConcurrencyTest : public fixtures::SquishFolderTest {};

TEST_F(SquishConcurrencyTest, AClassicLockMakesAChangeWaitAndTheLockIsHeldOnlyForIt) {
  struct Change {
    const char* what;
    std::function<bool(SquishMessageBase&)> run;
  } changes[] = {
      {"a message",
       [](SquishMessageBase& b) {
         WriteOne(b, "waited", "Text\r");
         return b.WriteMsg() == 0;
       }},
      {"a last-read entry",
       [](SquishMessageBase& b) {
         b.SetLastRead(2, 1);
         return b.GetLastRead(2) == 1;
       }},
  };
  Write({SquishMsg{}});
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    // The real clock: the retries really wait.
    platform::LinuxFileSystem disk;
    platform::FaultFileSystem watched(disk);
    Clock::time_point locked, unlocked;
    watched.When(platform::FsOp::kLock, [&] { locked = Clock::now(); });
    watched.When(platform::FsOp::kUnlock, [&] { unlocked = Clock::now(); });
    SquishMessageBase base(watched);
    base.SetMsgPath(Base());
    ASSERT_EQ(base.OpenBase(), 0);

    ClassicLockHolder holder;
    ASSERT_TRUE(holder.Start(Base() + ".sqd", 0, 400));
    const auto t0 = Clock::now();
    EXPECT_TRUE(c.run(base));
    EXPECT_GE(MsSince(t0), 250);
    int refused = 0;
    for (const std::string& line : watched.log()) {
      if (line.rfind("lock ", 0) == 0 && line.find(" -> 33") != std::string::npos) ++refused;
    }
    EXPECT_GE(refused, 2);
    // From the attempt that got the lock to its release: well under a second.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(unlocked - locked).count(),
              1000);
    // Between changes the base is free for other tools.
    EXPECT_TRUE(ClassicLockFree(Base() + ".sqd", 0));
    EXPECT_EQ(fixtures::LocksLeft(watched), std::vector<std::string>{});
  }
}

constexpr int kWriters = 8;
constexpr int kMessagesEach = 25;

std::string TextOf(const std::string& subject) {
  return "Message " + subject + "\r" + std::string(500, 'x') + "\rend of " + subject + "\r";
}

TEST_F(SquishConcurrencyTest, EightWritersAndAReaderAtOnce) {
  // Free frames to take, so some writers reuse frames while the reader reads.
  fixtures::SquishBaseOptions options;
  options.free_at_end = {2000, 2000, 2000, 100};
  Write({}, options);
  const std::string path = Base();
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  auto wait_for_start = [&] {
    close(start[1]);
    char go;
    return read(start[0], &go, 1) >= 0;
  };
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] {
      if (!wait_for_start()) return 90;
      platform::LinuxFileSystem disk;
      SquishMessageBase base(disk);
      base.SetMsgPath(path);
      if (base.OpenBase() != 0) return 91;
      int failures = 0;
      for (int k = 0; k < kMessagesEach; ++k) {
        const std::string subject = std::to_string(w) + "/" + std::to_string(k);
        WriteOne(base, subject, TextOf(subject));
        if (base.WriteMsg() != 0) ++failures;
        base.SetLastRead(w, base.GetMsgNum());
      }
      return failures;
    }));
  }
  // The reader walks the base again and again: every message it meets is
  // whole, with its control line first; it ends when it has seen them all.
  const pid_t reader = Spawn([&] {
    if (!wait_for_start()) return 90;
    platform::LinuxFileSystem disk;
    SquishMessageBase base(disk);
    base.SetMsgPath(path);
    if (base.OpenBase() != 0) return 91;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      int seen = 0;
      for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
        base.ReadHeader();
        base.StartText();
        std::string text;
        for (char c = base.GetChar(); !base.EndOfText(); c = base.GetChar()) text += c;
        const std::string subject = base.GetSubj();
        if (text != "\x01MSGID: 2:250/10 " + subject + "\r" + TextOf(subject)) return 93;
        ++seen;
      }
      if (seen == kWriters * kMessagesEach) return 0;
    }
    return 94;
  });
  close(start[0]);
  close(start[1]);  // every child's read returns: go
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(ExitCode(writers[w]), 0) << "writer " << w;
  EXPECT_EQ(ExitCode(reader), 0);

  const std::string sqd = dir.Read("general.sqd"), sqi = dir.Read("general.sqi");
  EXPECT_EQ(GetLong(sqd, fixtures::sq::kNumMsg), static_cast<uint32_t>(kWriters * kMessagesEach));
  std::set<uint32_t> umsgids;
  for (size_t r = 0; r < sqi.size() / 12; ++r) umsgids.insert(GetLong(sqi, 12 * r + 4));
  EXPECT_EQ(umsgids.size(), static_cast<size_t>(kWriters * kMessagesEach));
  EXPECT_EQ(*umsgids.rbegin(), static_cast<uint32_t>(kWriters * kMessagesEach));
  // Three of the free frames were taken; the small one is left.
  EXPECT_NE(GetLong(sqd, fixtures::sq::kFreeFrame), 0u);
  EXPECT_EQ(GetLong(sqd, fixtures::sq::kFreeFrame), GetLong(sqd, fixtures::sq::kLastFreeFrame));
  // Each writer's last-read entry is its last message.
  SquishMessageBase base(fs);
  base.SetMsgPath(path);
  ASSERT_EQ(base.OpenBase(), 0);
  for (int w = 0; w < kWriters; ++w) {
    const int32_t last = base.GetLastRead(w);
    base.SetMsgLoc(last);
    ASSERT_TRUE(base.SeekFound()) << w;
    EXPECT_EQ(base.GetSubj(), std::to_string(w) + "/" + std::to_string(kMessagesEach - 1));
  }
}

}  // namespace
}  // namespace squish
