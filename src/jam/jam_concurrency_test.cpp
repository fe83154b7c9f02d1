// JAM writers in separate processes at once: they exclude each other and the
// mail tools (which hold classic record locks on byte 0 of the .jhr), and a
// reader running meanwhile meets only whole messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/jam_test.h"
#include "fixtures/test_support.h"
#include "jam/jam_message_base.h"
#include "msgbase/kinds.h"
#include "platform/fault_file_system.h"
#include "platform/linux_file_system.h"

namespace jam {
namespace {

using msgbase::NameMatch;

// Together these give 8 × 25 = 200 messages, the total the reader waits for and the counts checked
// at the end.
constexpr int kWriters = 8;
constexpr int kMessagesEach = 25;

// The text is derived from the subject alone, so a reader can rebuild what it should find from the
// header it has just read. For subject "3/7" that is 12 + 3000 + 12 = 3024 characters.
std::string TextOf(const std::string& subject) {
  return "Message " + subject + "\r" + std::string(3000, 'x') + "\rend of " + subject + "\r";
}

// Reads a 32-bit number stored low byte first: bytes C8 00 00 00 give 200. The bounds-checked at()
// throws if the file is too short.
uint32_t LongAt(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b.at(at + static_cast<size_t>(i)));
  return v;
}

// Waits on the pipe the parent closes to say go.
bool AwaitStart(const int start[2]) {
  // The child inherited this write end too. The read below sees end of file only when every copy
  // is closed, so no child starts until the last of them has reached this point.
  close(start[1]);
  char go;
  // End of file returns 0 and counts as go; only an error, -1, fails.
  return read(start[0], &go, 1) >= 0;
}

// The result becomes the exit code: 0 to 25 counts failed writes, and 90 and up name the step that
// stopped the process, so the two ranges cannot be confused.
int WriterBody(const std::string& location, int w, const int start[2]) {
  if (!AwaitStart(start)) return 90;
  platform::LinuxFileSystem fs;
  JamMessageBase base(fs);
  base.SetMsgPath(location);
  if (uint16_t rc = base.OpenBase(); rc != 0) {
    fprintf(stderr, "writer %d: OpenBase %u\n", w, static_cast<unsigned>(rc));
    return 91;
  }
  base.SetUserName("Writer " + std::to_string(w));
  int failures = 0;
  for (int k = 0; k < kMessagesEach; ++k) {
    const std::string subject = std::to_string(w) + "/" + std::to_string(k);
    base.SetMailType(msgbase::kMailEcho);
    base.StartNewMessage();
    base.SetFrom("Writer " + std::to_string(w));
    base.SetTo("All");
    base.SetSubj(subject);
    // Unique across writers because k stays below 1000: writer 3, message 7 gives 3007. It is
    // written before the text, as the reader expects the kludge line first.
    base.WriteLine("\x01MSGID: 2:250/10 " + std::to_string(w * 1000 + k));
    base.WriteText(TextOf(subject));
    if (base.WriteMsg() != 0) ++failures;
    // Saving the last-read mark after every message mixes updates of the .jlr with the other
    // writers' messages.
    base.SetLastRead(w, base.GetMsgNum());
  }
  return base.CloseBase() == 0 ? failures : 92;
}

// Walks the base again and again (by the seeks and by receiver, in turn),
// and every message it meets must be whole. Ends once it has seen all.
int ReaderBody(const std::string& location, const int start[2]) {
  if (!AwaitStart(start)) return 90;
  platform::LinuxFileSystem fs;
  JamMessageBase base(fs);
  base.SetMsgPath(location);
  if (base.OpenBase() != 0) return 91;
  // Checked between rounds, so a reader that never sees all the messages ends with 95 instead of
  // looping for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
    int seen = 0;
    auto whole = [&] {
      base.StartText();
      std::string text;
      // The end is tested after each GetChar, so the character returned on reaching it is not
      // added.
      for (char c = base.GetChar(); !base.EndOfText(); c = base.GetChar()) text += c;
      const size_t kludge = text.find('\r');
      // Everything after the first CR must match the text rebuilt from the subject, which catches
      // a header paired with another message's text. With no CR at all, npos + 1 wraps to 0 and
      // the comparison still fails.
      return text.rfind("\x01MSGID: ", 0) == 0 && text.substr(kludge + 1) == TextOf(base.GetSubj());
    };
    if (round % 2 == 0) {
      for (base.SeekFirst(1); base.SeekFound(); base.SeekNext()) {
        base.ReadHeader();
        if (!whole()) return 93;
        ++seen;
      }
    } else {
      // Each search resumes one past the message just found; a result of 0 ends the round.
      for (int32_t from = 1; base.SeekToAny(from, {"All"}, NameMatch::kExact) != 0;
           from = base.GetMsgNum() + 1) {
        if (!whole()) return 94;
        ++seen;
      }
    }
    // The count starts again each round, so a single pass has to meet all 200; a pass that
    // overlaps the writers may see fewer and is followed by another.
    if (seen == kWriters * kMessagesEach) return 0;
  }
  return 95;
}

using platform_test::ExitCode;
using platform_test::Spawn;

class JamConcurrencyTest : public fixtures::JamTest {};

TEST_F(JamConcurrencyTest, EightWritersAndAReaderAtOnce) {
  platform::LinuxFileSystem fs;
  {
    // The inner scope destroys the creator before any child is spawned, so the children do not
    // start with a copy of its open base.
    JamMessageBase creator(fs);
    creator.SetMsgPath(BasePath());
    ASSERT_EQ(creator.CreateBase(0, 0), 0);
  }
  Keep("general");
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer number is captured by value, since the loop goes on changing w.
    writers.push_back(Spawn([&, w] { return WriterBody(BasePath(), w, start); }));
  }
  pid_t reader = Spawn([&] { return ReaderBody(BasePath(), start); });
  close(start[0]);
  close(start[1]);  // every child's read returns: go
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(ExitCode(writers[w]), 0) << "writer " << w;
  EXPECT_EQ(ExitCode(reader), 0);

  // Every message there once, numbered 1 to 200; the counters raised by each.
  const int total = kWriters * kMessagesEach;
  const std::string jhr = File("general.jhr");
  EXPECT_EQ(LongAt(jhr, 12), static_cast<uint32_t>(total));  // ActiveMsgs
  // One step per message: the 200 last-read saves must leave this counter alone.
  EXPECT_EQ(LongAt(jhr, 8), static_cast<uint32_t>(total));   // ModCounter
  EXPECT_EQ(File("general.jdx").size(), 8u * total);
  JamMessageBase base(fs);
  base.SetMsgPath(BasePath());
  ASSERT_EQ(base.OpenBase(), 0);
  std::set<std::string> subjects;
  int32_t expected = 1;
  // The expected number advances with each seek, so a gap or a repeated number fails here, while
  // the set shows that no subject was lost or stored twice.
  for (base.SeekFirst(1); base.SeekFound(); base.SeekNext(), ++expected) {
    EXPECT_EQ(base.GetMsgNum(), expected);
    base.ReadHeader();
    subjects.insert(base.GetSubj());
  }
  EXPECT_EQ(subjects.size(), static_cast<size_t>(total));
  // Each writer's last-read record, one each.
  EXPECT_EQ(File("general.jlr").size(), 16u * kWriters);
  for (int w = 0; w < kWriters; ++w) {
    base.SetUserName("Writer " + std::to_string(w));
    // The exact mark depends on how the writers interleaved, but a writer's 25th message cannot
    // have a number below 25.
    EXPECT_GE(base.GetLastRead(w), kMessagesEach) << w;
  }
}

TEST_F(JamConcurrencyTest, AClassicLockOnByteZeroMakesAWriteWaitThenSucceed) {
  WriteBase({fixtures::JamMsg{}});
  platform::LinuxFileSystem real;
  platform::FaultFileSystem fs(real);  // to see the refused attempts
  JamMessageBase base(fs);
  base.SetMsgPath(BasePath());
  ASSERT_EQ(base.OpenBase(), 0);
  base.SetUserName("John Doe");
  const std::string jhr = dir_.Path("general.jhr");
  const auto waited_ms = [](auto t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0)
        .count();
  };
  // The order matters: the second round marks as read message 2, which the first round wrote.
  for (const char* what : {"message", "last read"}) {
    SCOPED_TRACE(what);
    // Keeps the first round's refusals out of the second round's count.
    fs.ClearLog();
    platform_test::ClassicLockHolder holder;
    ASSERT_TRUE(holder.Start(jhr, 0, 400));
    const auto t0 = std::chrono::steady_clock::now();
    if (std::string(what) == "message") {
      base.StartNewMessage();
      base.SetTo("All");
      base.WriteLine("waited");
      EXPECT_EQ(base.WriteMsg(), 0);
      EXPECT_EQ(base.GetMsgNum(), 2);
    } else {
      base.SetLastRead(5, 2);
      EXPECT_EQ(base.GetLastRead(5), 2);
    }
    // The bound is below the 400 given to the holder, because part of the hold may pass before t0
    // is taken.
    EXPECT_GE(waited_ms(t0), 250);
    int refused = 0;
    for (const std::string& line : fs.log())
      if (line.rfind("lock ", 0) == 0 && line.find(" -> 33") != std::string::npos) ++refused;
    // At least two refusals show that the lock was tried again, not given up or waited for in one
    // blocking call.
    EXPECT_GE(refused, 2);
  }
  // While this program holds the base, the tools' classic lock is not to be had.
  ASSERT_TRUE(base.LockBase());
  EXPECT_FALSE(platform_test::ClassicLockFree(jhr, 0));
  EXPECT_TRUE(platform_test::ClassicLockFree(jhr, 1));  // one byte only
  ASSERT_TRUE(base.UnlockBase());
  // Unlocking must free byte 0 at once, while the base is still open.
  EXPECT_TRUE(platform_test::ClassicLockFree(jhr, 0));
  base.CloseBase();
}

}  // namespace
}  // namespace jam
