// A door killed (SIGKILL) at every file operation of a reply save, then a
// fresh veltor on the same files: it starts, scans, and saves a reply of its
// own, and the files stay usable.
//
// The save runs in process in a forked child whose file system kills it at
// the chosen operation; the fresh run is the real binary. What a kill may
// leave behind:
// - Fido: the new message is written and committed under a temporary name
//   (veltor-PID.tmp) and only then linked to its number, so no N.msg is ever
//   empty or cut short: a kill leaves the message whole under its number or
//   not there at all, and at most the temporary file (which the next save
//   removes once it is an hour old). No other file is touched.
// - zark: the new VELTOR.DAT is written beside the old one and renamed over
//   it once whole and committed, so a kill leaves the old file byte for byte
//   or the new one whole, and at most zark's own file beside it.
// - Hudson: a message half appended (text blocks, or some of the header,
//   addressee and index records) under the base lock, with the counters not
//   yet raised. The lock goes with the killed process; the next writer,
//   under the lock, drops the records that do not make a whole message
//   before it appends its own.
// - JAM: a message half appended under the JAM lock (its text, its header,
//   its index record, in this order), the base header not yet written back.
//   The lock goes with the killed process. Readers and the next writer take
//   what has no index record, or whose header or text is not all there, for
//   no message, and the next writer appends after it. One case stays: killed
//   after the index record and before the base header, the message is whole
//   and offered, but ActiveMsgs is one low (JAM keeps no other count to mend
//   it from; a base maintenance tool recounts it).
// - Squish: the new frame appended past the end of the data, maybe linked
//   from the last frame and given its index record past the count, under the
//   base lock, with the base header not yet written. Readers and the next
//   writer go by the header: the next append writes over that frame, link
//   and record.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/door_runner.h"
#include "platform/fault_file_system.h"
#include "save_world.h"

namespace {

using platform::FsOp;
using saveworld::Board;
using saveworld::World;

const FsOp kEveryOp[] = {FsOp::kOpen,      FsOp::kCreate,   FsOp::kCreateNew, FsOp::kOpenAppend,
                         FsOp::kRead,      FsOp::kWrite,    FsOp::kSeek,      FsOp::kLock,
                         FsOp::kUnlock,    FsOp::kCommit,   FsOp::kClose,     FsOp::kFind,
                         FsOp::kExists,    FsOp::kSize,     FsOp::kDelete,    FsOp::kRename,
                         FsOp::kFreeSpace, FsOp::kTruncate, FsOp::kLink};

// Counts every file operation; at the n-th (from 1) the process is killed
// before it runs. n = 0: never.
void KillAt(platform::FaultFileSystem& fs, int n, int* seen) {
  for (FsOp op : kEveryOp) {
    fs.When(op, [n, seen] {
      if (++*seen == n) raise(SIGKILL);
    });
  }
}

// The keys of a whole call of the fresh door: a detailed scan, the one
// message to the caller read and answered, the door left.
std::string FreshCall(Board board) {
  const std::string reply = "NNA fresh reply\r\rS ";  // subject kept, no quote, saved
  // The Hudson scan then offers to move the last-read pointer: yes.
  return "DYR" + reply + (board == Board::kHudson ? "Y" : "") + " Q";
}

fixtures::DoorResult RunFresh(World& w) {
  // Only the board under test is scanned.
  if (w.board != Board::kHudson) {
    fixtures::WriteVeltorCfg(w.h.dir.path(),
                             {w.Path("work"), w.Path("users"), w.Path("data"), "0"});
  }
  fixtures::DoorRun run;
  run.cwd = w.h.dir.path();
  run.args = {"1"};
  run.input = FreshCall(w.board);
  run.timeout_ms = 10000;
  return fixtures::RunVeltor(run);
}

// The writers' temporary files in a Fido area.
int TempFiles(const std::string& folder) {
  int n = 0;
  for (const std::string& name : saveworld::Names(folder)) n += name.rfind("veltor-", 0) == 0;
  return n;
}

TEST(KillWalkTest, ADoorKilledAtAnyFileOperationLeavesFilesTheNextDoorUses) {
  int cases = 0;
  for (Board board : {Board::kFido, Board::kHudson, Board::kJam, Board::kSquish}) {
    const char* name = board == Board::kFido     ? "Fido"
                       : board == Board::kHudson ? "Hudson"
                       : board == Board::kJam    ? "JAM"
                                                 : "Squish";
    SCOPED_TRACE(name);
    // The operations of a whole save.
    int total = 0;
    {
      World w(board);
      KillAt(w.h.fs, 0, &total);
      saveworld::Saved s = w.SaveReply("My answer");
      ASSERT_TRUE(s.told_saved) << s.shown;
    }
    const int failures_before =
        ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    for (int n = 1; n <= total; ++n) {
      const std::string what = std::string(name) + " killed at operation " + std::to_string(n) +
                               " of " + std::to_string(total);
      World w(board);
      std::fflush(nullptr);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        int seen = 0;
        KillAt(w.h.fs, n, &seen);
        w.SaveReply("My answer");
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
      const int killed_stored = w.Stored("My answer");
      const int killed_counted = w.PublicPosts() - saveworld::kPostsBefore;
      const fixtures::DoorResult r = RunFresh(w);
      ++cases;
      EXPECT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.exit_code, 0) << what << "\n" << r.err;
      const std::string shown = fixtures::StripEscapes(r.out);
      // Shown and erased again at once: in the bytes, not in the stripped text.
      EXPECT_NE(r.out.find("Your message is now saved"), std::string::npos) << what << "\n"
                                                                            << shown;
      EXPECT_EQ(w.Stored("A fresh reply"), 1) << what;
      EXPECT_LE(w.Stored("My answer"), 1) << what;
      EXPECT_LE(killed_stored, 1) << what;
      EXPECT_TRUE(killed_counted == 0 || killed_counted == killed_stored) << what;
      EXPECT_EQ(w.PublicPosts(), saveworld::kPostsBefore + killed_counted + 1) << what;
      if (board == Board::kFido) {
        for (const std::string& p : saveworld::FidoProblems(w.Msgs())) {
          ADD_FAILURE() << what << ": " << p;
        }
        EXPECT_LE(TempFiles(w.Msgs()), 1) << what;
      } else if (board == Board::kHudson) {
        for (const std::string& p : saveworld::HudsonProblems(w.Hmb())) {
          ADD_FAILURE() << what << ": " << p;
        }
      } else if (board == Board::kSquish) {
        for (const std::string& p : saveworld::SquishProblems(w.Sq())) {
          ADD_FAILURE() << what << ": " << p;
        }
      } else {
        for (const std::string& p : saveworld::JamProblems(w.Jam())) {
          // Killed after its index record was appended, before the base
          // header was written back: the message is whole, ActiveMsgs one low.
          if (p == "ActiveMsgs 2, messages not deleted 3") continue;
          ADD_FAILURE() << what << ": " << p;
        }
      }
      if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >
          failures_before) {
        break;
      }
    }
    std::printf("%s: killed at each of %d file operations\n", name, total);
  }
  std::printf("kill cases run: %d\n", cases);
  ::testing::Test::RecordProperty("kill_cases", cases);
}

TEST(KillWalkTest, AZarkKilledAtAnyFileOperationLeavesTheOldAreaFileOrTheNew) {
  int total = 0;
  {
    World w(Board::kFido);
    KillAt(w.h.fs, 0, &total);
    ASSERT_NE(saveworld::RunZark(w).find("All done."), std::string::npos);
  }
  // The new file whole: its three records, the last one ending it.
  auto whole_new = [](const fixtures::Bytes& dat) {
    return dat.size() == 3u * data::AreaRecord::kEncodedLength &&
           data::AreaRecord::DecodeFrom(dat.data() + 2 * data::AreaRecord::kEncodedLength).Name ==
               "Board 2";
  };
  for (int n = 1; n <= total; ++n) {
    const std::string what =
        "zark killed at operation " + std::to_string(n) + " of " + std::to_string(total);
    World w(Board::kFido);
    const fixtures::Bytes old_dat =
        fixtures::ReadFile(fixtures::FindNoCase(w.Path("data"), "veltor.dat"));
    ASSERT_EQ(old_dat.size(), data::AreaRecord::kEncodedLength);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int seen = 0;
      KillAt(w.h.fs, n, &seen);
      saveworld::RunZark(w);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
    const fixtures::Bytes dat =
        fixtures::ReadFile(fixtures::FindNoCase(w.Path("data"), "veltor.dat"));
    EXPECT_TRUE(dat == old_dat || whole_new(dat)) << what << ": " << dat.size() << " bytes";
    EXPECT_LE(TempFiles(w.Path("data")), 1) << what;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("zark: killed at each of %d file operations\n", total);
}

}  // namespace
