// Hudson writers in separate processes at once: they exclude each other and
// the other programs that share the base (which hold classic record locks on
// byte 406 or 407 of MSGINFO.BBS), and a reader running meanwhile meets only
// whole messages.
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

#include "fixtures/bbs_dir.h"
#include "fixtures/hudson_check.h"
#include "fixtures/test_support.h"
#include "hudson/hudson_files.h"
#include "hudson/hudson_message_base.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace hudson {
namespace {

constexpr int kWriters = 8;
constexpr int kMessagesEach = 50;

std::string Location(const std::string& dir, int board) {
  std::string digits = std::to_string(board);
  return std::string(3 - digits.size(), '0') + digits + dir + "/";
}

std::string TextOf(const std::string& subject) {
  // Long enough for two blocks, so a reader could meet a text half written.
  return "Message " + subject + "\r" + std::string(300, 'x') + "\rend of " + subject + "\r";
}

// One writer process: its own file system and base object, board w + 1.
int WriterBody(const std::string& dir, int w, const int start[2]) {
  close(start[1]);  // so that the parent's close is the signal
  const int start_fd = start[0];
  char go;
  if (read(start_fd, &go, 1) < 0) return 90;
  platform::LinuxFileSystem fs;
  HudsonMessageBase base(fs);
  base.SetMsgPath(Location(dir, w + 1));
  if (uint16_t rc = base.OpenBase(); rc != 0) {
    fprintf(stderr, "writer %d: OpenBase %u\n", w, static_cast<unsigned>(rc));
    return 91;
  }
  int failures = 0;
  for (int k = 0; k < kMessagesEach; ++k) {
    const std::string subject = std::to_string(w) + "/" + std::to_string(k);
    base.SetMailType(1);
    base.StartNewMessage();
    base.SetExportPending(w % 2 == 0);
    base.SetFrom("Writer " + std::to_string(w));
    base.SetTo("All");
    base.SetSubj(subject);
    base.WriteText(TextOf(subject));
    if (base.WriteMsg() != 0) ++failures;
  }
  return base.CloseBase() == 0 ? failures : 92;
}

// A reader meanwhile: walks the addressee index again and again, and every
// message it finds must be whole. Ends when it has seen all of them.
int ReaderBody(const std::string& dir, const int start[2]) {
  close(start[1]);
  const int start_fd = start[0];
  char go;
  if (read(start_fd, &go, 1) < 0) return 90;
  platform::LinuxFileSystem fs;
  HudsonMessageBase base(fs);
  base.SetMsgPath(Location(dir, 1));
  if (base.OpenBase() != 0) return 91;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int seen = 0;
    for (base.SeekFirstTo("All", ""); base.SeekToFound(); base.SeekNextTo()) {
      base.StartText();
      std::string text;
      for (char c = base.GetChar(); !base.EndOfText(); c = base.GetChar()) text += c;
      if (text != TextOf(base.GetSubj())) return 93;
      ++seen;
    }
    if (seen == kWriters * kMessagesEach) return 0;
  }
  return 94;
}

using platform_test::ClassicLockFree;
using platform_test::ClassicLockHolder;
using platform_test::ExitCode;
using platform_test::Spawn;

uint16_t WordAt(const std::string& bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                               (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}

TEST(HudsonConcurrencyTest, EightWritersAtOnceLeaveEveryMessageAndASoundBase) {
  fixtures::BbsDir dir;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  // All start on an empty directory: one of them creates the base, the
  // others wait for it.
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([&, w] { return WriterBody(dir.path(), w, start); }));
  }
  pid_t reader = Spawn([&] { return ReaderBody(dir.path(), start); });
  close(start[0]);
  close(start[1]);  // every child's read returns: go
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(ExitCode(writers[w]), 0) << "writer " << w;
  EXPECT_EQ(ExitCode(reader), 0);

  EXPECT_EQ(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(dir.path())),
            std::vector<std::string>{});
  const std::string idx = dir.Read("msgidx.bbs");
  ASSERT_EQ(idx.size(), 3u * kWriters * kMessagesEach);
  std::set<uint16_t> numbers;
  for (size_t r = 0; r < idx.size() / 3; ++r) numbers.insert(WordAt(idx, 3 * r));
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kWriters * kMessagesEach));
  EXPECT_EQ(*numbers.rbegin(), kWriters * kMessagesEach);
  const std::string info = dir.Read("msginfo.bbs");
  EXPECT_EQ(WordAt(info, 2), kWriters * kMessagesEach);  // HighestNumber
  EXPECT_EQ(WordAt(info, 4), kWriters * kMessagesEach);  // ActiveCount
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(WordAt(info, 6 + 2 * w), kMessagesEach) << w;
  // Half the writers listed theirs for export, one entry each.
  EXPECT_EQ(dir.Read("echomail.bbs").size(), 2u * (kWriters / 2) * kMessagesEach);
}

TEST(HudsonConcurrencyTest, AClassicLockOnEitherByteMakesWriteMsgWaitThenSucceed) {
  for (off_t byte : {406, 407}) {
    SCOPED_TRACE(byte);
    fixtures::BbsDir dir;
    platform::LinuxFileSystem real;
    platform::FaultFileSystem fs(real);  // to see the refused attempts
    HudsonMessageBase base(fs);
    base.SetMsgPath(Location(dir.path(), 1));
    ASSERT_EQ(base.OpenBase(), 0);

    ClassicLockHolder holder;
    ASSERT_TRUE(holder.Start(dir.Path("msginfo.bbs"), byte, 400));
    const auto t0 = std::chrono::steady_clock::now();
    base.StartNewMessage();
    base.WriteLine("waited");
    EXPECT_EQ(base.WriteMsg(), 0);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(waited, 250);
    int refused = 0;
    for (const std::string& line : fs.log())
      if (line.rfind("lock ", 0) == 0 && line.find(" -> 33") != std::string::npos) ++refused;
    EXPECT_GE(refused, 2);
    EXPECT_EQ(base.GetMsgNum(), 1);

    // And while this program holds the base, neither byte is to be had.
    ASSERT_TRUE(base.LockBase());
    EXPECT_FALSE(ClassicLockFree(dir.Path("msginfo.bbs"), 406));
    EXPECT_FALSE(ClassicLockFree(dir.Path("msginfo.bbs"), 407));
    ASSERT_TRUE(base.UnlockBase());
    EXPECT_TRUE(ClassicLockFree(dir.Path("msginfo.bbs"), byte));
    base.CloseBase();
    EXPECT_EQ(fixtures::CheckHudsonBase(fixtures::ReadHudsonBase(dir.path())),
              std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace hudson
